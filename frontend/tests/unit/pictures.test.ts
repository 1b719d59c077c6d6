// Every picture the page offers in a srcset lies in public/images with the
// width its candidate names and the proportions of the picture it stands for.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { pictureSrcSet, pictureWidths } from '../../src/pictures';

const publicDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'public');

function pngSize(url: string): { width: number; height: number } {
  const bytes = readFileSync(path.join(publicDir, url));
  expect(bytes.subarray(1, 4).toString('latin1')).toBe('PNG');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

describe('picture copies', () => {
  it.each(Object.keys(pictureWidths))('%s: each candidate at its width and in proportion', (src) => {
    const picture = pngSize(src);
    expect(picture.width).toBe(pictureWidths[src].width);
    const candidates = pictureSrcSet(src)!
      .split(', ')
      .map((candidate) => candidate.split(' '));
    expect(candidates.at(-1)).toEqual([src, `${picture.width}w`]);
    expect(candidates).toHaveLength(pictureWidths[src].copies.length + 1);
    for (const [url, descriptor] of candidates) {
      const copy = pngSize(url);
      expect(`${copy.width}w`).toBe(descriptor);
      // rounded to whole pixels: off by at most half a pixel in height
      expect(Math.abs(copy.height - (picture.height * copy.width) / picture.width)).toBeLessThanOrEqual(0.5);
    }
  });

  it('other sources get no srcset', () => {
    expect(pictureSrcSet('https://cdn.test/shot.png')).toBeUndefined();
    expect(pictureSrcSet(undefined)).toBeUndefined();
  });
});
