import { describe, expect, it } from 'vitest';
import { imageSize } from './imageSize';
import { tinyGif } from '../testing/mobiScaleBooks';

const png = (width: number, height: number) => {
  const b = new Uint8Array(24);
  b.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(b.buffer).setUint32(16, width);
  new DataView(b.buffer).setUint32(20, height);
  return b;
};
// A JPEG whose frame header follows an APP0 segment and a lone fill byte.
const jpeg = Uint8Array.of(
  0xff,
  0xd8,
  0xff,
  0xe0,
  0,
  4,
  1,
  2,
  0xff,
  0xff,
  0xc2,
  0,
  11,
  8,
  0x01,
  0x90,
  0x02,
  0x58,
  3,
  0,
  0,
  0,
);
const bmp = (width: number, height: number) => {
  const b = new Uint8Array(26);
  b.set([0x42, 0x4d]);
  new DataView(b.buffer).setInt32(18, width, true);
  new DataView(b.buffer).setInt32(22, height, true);
  return b;
};

describe('imageSize', () => {
  it.each([
    ['a GIF', tinyGif, { width: 1, height: 1 }],
    ['a PNG', png(640, 480), { width: 640, height: 480 }],
    ['a progressive JPEG after other segments', jpeg, { width: 600, height: 400 }],
    ['a bottom-up BMP', bmp(30, -20), { width: 30, height: 20 }],
    ['a PNG of no size', png(0, 480), undefined],
    ['a PNG past any real side', png(1 << 20, 10), undefined],
    ['a JPEG cut before its frame', jpeg.subarray(0, 12), undefined],
    ['bytes of no image', Uint8Array.of(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), undefined],
  ])('%s', (_, bytes, size) => {
    expect(imageSize(bytes)).toEqual(size);
  });
});
