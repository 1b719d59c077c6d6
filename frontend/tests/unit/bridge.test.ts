// The real bridge module against a scripted message handler.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { convertFileSrc, invoke, listen } from '../../src/bridge';

type Bridge = { resolve(id: number, ok: boolean, value: unknown): void; emit(event: string, payload: unknown): void };
const w = window as unknown as { __orvaneBridge: Bridge; webkit?: unknown; chrome?: unknown };

let posted: Array<Record<string, unknown>> = [];

beforeEach(() => {
  posted = [];
  w.webkit = { messageHandlers: { orvane: { postMessage: (text: string) => posted.push(JSON.parse(text)) } } };
});
afterEach(() => {
  delete w.webkit;
  delete w.chrome;
});

describe('bridge', () => {
  it('posts {id, cmd, args} and settles on the host answer', async () => {
    const first = invoke('get_bootstrap_data');
    const second = invoke('update_settings', { patch: { autoUpdate: false } });
    expect(posted).toHaveLength(2);
    const [a, b] = posted as Array<{ id: number; cmd: string; args: unknown }>;
    expect(a).toEqual({ id: a.id, cmd: 'get_bootstrap_data', args: {} });
    expect(b).toEqual({ id: b.id, cmd: 'update_settings', args: { patch: { autoUpdate: false } } });
    expect(b.id).toBeGreaterThan(a.id);
    expect(a.id).toBeGreaterThan(0);
    w.__orvaneBridge.resolve(b.id, false, 'failed to write data file: x');
    w.__orvaneBridge.resolve(a.id, true, { data: 1 });
    w.__orvaneBridge.resolve(a.id, true, 'answered twice is ignored');
    await expect(first).resolves.toEqual({ data: 1 });
    await expect(second).rejects.toBe('failed to write data file: x');
  });

  it('sends binary payloads as base64 in raw', () => {
    void invoke('some_command', new Uint8Array([0, 1, 254, 255]));
    void invoke('some_command', new Uint8Array([104, 105]).buffer);
    expect(posted.map((m) => [m.raw, 'args' in m])).toEqual([
      ['AAH+/w==', false],
      ['aGk=', false],
    ]);
  });

  it('answers without a value resolve with null', async () => {
    const call = invoke('set_status', { status: 'x' });
    w.__orvaneBridge.resolve(posted[0].id as number, true, undefined);
    await expect(call).resolves.toBeNull();
  });

  it('uses the other web view transport when that is the one present', async () => {
    delete w.webkit;
    const sent: string[] = [];
    w.chrome = { webview: { postMessage: (text: string) => sent.push(text) } };
    void invoke('app.name');
    expect(JSON.parse(sent[0]).cmd).toBe('app.name');
  });

  it('fails at once without a host', async () => {
    delete w.webkit;
    await expect(invoke('get_bootstrap_data')).rejects.toBe('no host to answer command get_bootstrap_data');
  });

  it('listen: events reach the handler until the subscription ends', async () => {
    const seen: unknown[] = [];
    const pending = listen('download-progress', (payload) => seen.push(payload));
    const request = posted[0] as { id: number; cmd: string; args: unknown };
    expect(request.cmd).toBe('event.listen');
    expect(request.args).toEqual({ event: 'download-progress' });
    w.__orvaneBridge.resolve(request.id, true, 17);
    const unlisten = await pending;
    w.__orvaneBridge.emit('download-progress', { progress: 1 });
    w.__orvaneBridge.emit('game-state-changed', { isPlaying: true });
    expect(seen).toEqual([{ progress: 1 }]);
    unlisten();
    unlisten();
    expect(posted.filter((m) => m.cmd === 'event.unlisten').map((m) => m.args)).toEqual([
      { event: 'download-progress', id: 17 },
    ]);
    w.__orvaneBridge.emit('download-progress', { progress: 2 });
    expect(seen).toEqual([{ progress: 1 }]);
  });

  it('a refused subscription delivers nothing', async () => {
    const seen: unknown[] = [];
    const pending = listen('launcher-update-progress', (payload) => seen.push(payload));
    w.__orvaneBridge.resolve(posted[0].id as number, false, 'command event.listen not allowed on window other');
    await expect(pending).rejects.toBe('command event.listen not allowed on window other');
    w.__orvaneBridge.emit('launcher-update-progress', {});
    expect(seen).toEqual([]);
  });

  it('convertFileSrc percent-encodes the whole path', () => {
    expect(convertFileSrc('C:\\a b.png')).toBe('orvane-file://localhost/C%3A%5Ca%20b.png');
  });
});
