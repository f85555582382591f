import { zlibSync } from 'fflate';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { concatBytes, readFields, readUintBE } from './fields';
import { decodeFontRecord, maxFontBytes } from './font';
import { magicMimeTable, sniffMimeType } from './mime';
import { palmDocDecompress, palmDocDecompressAll } from './palmdoc';
import { concat, u32 } from '../testing/mobiBooks';
import { countSetBits, makeTrailingEntryRemover, readVarIntBackward } from './trailing';
import { readBits32 } from './huffcdic';

const bytes = (...values: number[]) => Uint8Array.from(values);
const hex = (text: string) => Uint8Array.from(text.match(/../g) ?? [], (h) => parseInt(h, 16));
const text = (t: string) => Uint8Array.from(t, (c) => c.charCodeAt(0));

describe('readUintBE and readFields', () => {
  it.each([
    [bytes(0x12, 0x34, 0x56, 0x78), 0x12345678],
    [bytes(0xff, 0xff, 0xff, 0xff), 0xffffffff],
    [bytes(0x12, 0x34), 0x1234],
    [bytes(0x12, 0x34, 0x56), 0x12],
    [bytes(0x12, 0x34, 0x56, 0x78, 0x9a), 0x12],
    [bytes(0x9a), 0x9a],
  ])('%o reads as %d', (input, value) => expect(readUintBE(input)).toBe(value));

  it('fails with a range error on an empty slice', () => {
    expect(() => readUintBE(new Uint8Array(0))).toThrow(RangeError);
    expect(() => readFields(bytes(1, 2), [['x', 2, 4, 'uint']])).toThrow(RangeError);
  });

  it('reads a cut-short field with the bytes present and strings as UTF-8 without BOM', () => {
    const fields = readFields(concat(hex('efbbbf'), text('Hi'), bytes(0xff, 0, 7)), [
      ['s', 0, 6, 'string'],
      ['n', 6, 4, 'uint'],
      ['gone', 9, 4, 'string'],
    ]);
    expect(fields).toEqual({ s: 'Hi\ufffd', n: 7, gone: '' });
  });
});

describe('palmDocDecompress', () => {
  it.each([
    ['41800a', '41414141414141'.slice(0, 12)],
    ['41428013', '4142414241424142'],
    ['c1', '2041'],
    ['02ff0042', 'ff0042'],
    ['800a', '0000000000'],
    ['4180', '41000000'],
    ['0341', '41'],
    ['00097f', '00097f'],
  ])('%s gives %s', (input, output) => {
    expect(palmDocDecompress(hex(input))).toEqual(hex(output));
  });

  it('repeats across a distance longer than the output with zero bytes', () => {
    // distance 5 over an output of 2 bytes
    expect(palmDocDecompress(hex('4142802b'))).toEqual(hex('4142000000414200'));
  });
});

describe('palmDocDecompressAll', () => {
  // The second record starts with a copy that reaches back past its own start: zeros, as alone.
  const records = ['41428013', '800a', 'c10341', '02ff00'].map(hex);
  const joined = concatBytes(records.map(palmDocDecompress));

  it.each([0, 3, joined.length, 1 << 30, -1])(
    'gives the records decompressed one after another, size hint %i',
    (hint) => {
      const text = palmDocDecompressAll(records, hint);
      expect(text).toEqual(joined);
      expect(text.buffer.byteLength).toBe(joined.length); // nothing spare is kept alive
    },
  );
});

describe('trailing entries', () => {
  it.each([
    ['10208103', 131],
    ['6162639982', 2],
    ['05', 5],
    ['', 0],
    ['01020304', ((1 * 128 + 2) * 128 + 3) * 128 + 4],
  ])('readVarIntBackward(%s) = %d', (input, value) => expect(readVarIntBackward(hex(input))).toBe(value));

  it.each([
    [0, 0],
    [1, 1],
    [0b1011, 3],
    [0xffffffff, 32],
  ])('countSetBits(%d) = %d', (value, count) => expect(countSetBits(value)).toBe(count));

  it.each([
    [2, '6162639982', '616263'],
    [3, '616263e20181', '616263'],
    [0, '616263e20181', '616263e20181'],
    [2, '61626380', '61626380'],
    [2, '616209', ''],
    [1, '', ''],
    [6, '616263058281', '616263'],
  ])('flags %d: %s becomes %s', (flags, input, output) => {
    const record = hex(input);
    const out = makeTrailingEntryRemover(flags)(record);
    expect(out).toEqual(hex(output));
    expect(out.buffer).toBe(record.buffer);
  });
});

describe('readBits32', () => {
  it.each([
    ['abcd', 4, 0xbcd00000],
    ['abcdef1234', 8, 0xcdef1234],
    ['abcdef1234', 0, 0xabcdef12],
    ['abcdef1234', 7, ((0xabcdef1234 * 2 ** 7) % 2 ** 40) / 2 ** 8],
    ['', 0, 0],
    ['ff', 30, 0],
  ])('%s at bit %d', (input, position, value) => expect(readBits32(hex(input), position)).toBe(value));
});

describe('sniffMimeType', () => {
  it('has 18 rows, none a prefix of another', () => {
    expect(magicMimeTable).toHaveLength(18);
    for (const [a] of magicMimeTable)
      for (const [b] of magicMimeTable) if (a !== b) expect(b.startsWith(a)).toBe(false);
  });

  it.each([
    ['ffd8ffe000', 'image/jpeg'],
    ['89504e470d0a1a0a', 'image/png'],
    ['4749463839', 'image/gif'],
    ['424d', 'image/bmp'],
    [Buffer.from('<svg xmlns').toString('hex'), 'image/svg+xml'],
    ['0000001866747970', 'video/mp4'],
    ['52494646aaaa0000415649', 'audio/wav'],
    ['774f4632', 'font/woff2'],
    ['504c00', 'font/eot'],
    ['', 'unknown'],
    ['ff', 'unknown'],
    ['3c68746d6c', 'unknown'],
    ['000000000000000000000000ffd8ff', 'unknown'],
  ])('%s is %s', (input, type) => expect(sniffMimeType(hex(input))).toBe(type));
});

describe('decodeFontRecord', () => {
  afterEach(() => vi.restoreAllMocks());

  function fontRecord(flags: number, data: Uint8Array, key: Uint8Array): Uint8Array {
    const keyStart = 24;
    const dataStart = keyStart + key.length;
    return concat(text('FONT'), u32(0), u32(flags), u32(dataStart), u32(key.length), u32(keyStart), key, data);
  }
  const font = Uint8Array.from({ length: 2000 }, (_, k) => (k * 7 + 3) & 0xff);
  const xor = (data: Uint8Array, key: Uint8Array, span: number) =>
    data.map((b, k) => (k < span ? b ^ key[k % key.length] : b));

  it('returns the data from dataStart unchanged with flags 0', () => {
    expect(decodeFontRecord(fontRecord(0, font, bytes(1, 2, 3)))).toEqual(font);
  });

  it.each([
    [16, 1024],
    [4, 1040],
    [20, 1040],
  ])('with a key of %d bytes changes the first %d bytes only', (keyLength, span) => {
    const key = Uint8Array.from({ length: keyLength }, (_, k) => 0x80 | k);
    const obfuscated = xor(font, key, span);
    expect(decodeFontRecord(fontRecord(2, obfuscated, key))).toEqual(font);
  });

  it('changes data shorter than the span up to its end; an empty key changes nothing', () => {
    const key = bytes(0xff);
    expect(decodeFontRecord(fontRecord(2, bytes(1, 2, 3), key))).toEqual(bytes(0xfe, 0xfd, 0xfc));
    expect(decodeFontRecord(fontRecord(2, bytes(1, 2, 3), new Uint8Array(0)))).toEqual(bytes(1, 2, 3));
  });

  it('inflates zlib data after removing the XOR layer', () => {
    const key = Uint8Array.from({ length: 16 }, (_, k) => k * 13);
    const compressed = zlibSync(font);
    expect(decodeFontRecord(fontRecord(3, xor(compressed, key, 1024), key))).toEqual(font);
    expect(decodeFontRecord(fontRecord(1, compressed, new Uint8Array(0)))).toEqual(font);
  });

  it('keeps the XOR-treated data and warns twice when inflation fails', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const key = bytes(0x0f);
    const out = decodeFontRecord(fontRecord(3, bytes(0x10, 0x20, 0x30), key));
    expect(out).toEqual(bytes(0x1f, 0x2f, 0x3f));
    expect(warn).toHaveBeenCalledTimes(2);
    expect(warn.mock.calls[1][0]).toBe('Failed to decompress font');
  });

  it('fails with a range error when the header is cut short', () => {
    expect(() => decodeFontRecord(text('FONT0000flag'))).toThrow(RangeError);
  });

  it('stops a font that inflates past the limit and keeps the compressed data', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const bomb = zlibSync(new Uint8Array(maxFontBytes + 1), { level: 9 });
    expect(bomb.length).toBeLessThan(100_000);
    const out = decodeFontRecord(fontRecord(1, bomb, new Uint8Array(0)));
    expect(out).toEqual(bomb);
    expect(String(warn.mock.calls[0][0])).toMatch(/Font inflates past/);
    // Exactly at the limit still inflates.
    const full = decodeFontRecord(
      fontRecord(1, zlibSync(new Uint8Array(maxFontBytes), { level: 9 }), new Uint8Array(0)),
    );
    expect(full.length).toBe(maxFontBytes);
  });
});
