import { describe, expect, it, vi } from 'vitest';
import { describeError, formatDayLabel, isHttpUrl, parseWorldExportText, resolveAvatarSrc } from '../../src/host';

vi.mock('../../src/bridge', async () => (await import('./fakeHost')).bridgeModule);

describe('helpers', () => {
  it.each([
    ['https://example.test/a', true],
    ['http://example.test', true],
    ['HTTPS://EXAMPLE.TEST', true],
    ['', false],
    ['/relative', false],
    ['example.test', false],
    ['ftp://example.test', false],
    ['javascript:alert(1)', false],
    ['data:image/png;base64,AA', false],
    ['mailto:a@b.test', false],
    ['http://', false],
  ])('isHttpUrl(%j) is %s', (value, expected) => {
    expect(isHttpUrl(value)).toBe(expected);
  });

  it('describeError', () => {
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    expect(describeError(new Error('boom'))).toBe('boom');
    expect(describeError('text')).toBe('text');
    expect(describeError({ a: 1 })).toBe('{"a":1}');
    expect(describeError(42)).toBe('42');
    expect(describeError(circular)).toBe('unknown error');
    expect(describeError(undefined)).toBe('unknown error');
  });

  it.each([
    ['', ''],
    ['   ', ''],
    ['blob:http://x/1', ''],
    [' data:image/png;base64,AA ', 'data:image/png;base64,AA'],
    ['C:\\Users\\me\\a.png', 'fake-file://C:\\Users\\me\\a.png'],
    ['d:/pics/a.png', 'fake-file://d:/pics/a.png'],
    ['\\\\server\\share\\a.png', 'fake-file://\\\\server\\share\\a.png'],
    ['https://cdn.test/a.png', 'https://cdn.test/a.png'],
    [' avatar.png ', 'avatar.png'],
  ])('resolveAvatarSrc(%j)', (value, expected) => {
    expect(resolveAvatarSrc(value)).toBe(expected);
  });

  it('parseWorldExportText', () => {
    expect(parseWorldExportText('A\r\n a \n\n B\nb\nC ')).toEqual(['A', 'B', 'C']);
    expect(parseWorldExportText('')).toEqual([]);
  });

  it('formatDayLabel is dd/mm/yyyy', () => {
    expect(formatDayLabel(new Date(2025, 0, 5))).toBe('05/01/2025');
  });
});
