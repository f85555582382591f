import { describe, expect, it } from 'vitest';
import { makeHuffCdicDecompressor } from './huffcdic';
import { openMobiBook } from './book';
import {
  ascii,
  cdicRecord,
  concat,
  firstRecord,
  huffEncode,
  huffRecord,
  pdbFile,
  utf8,
  type CdicEntry,
} from '../testing/mobiBooks';

const lit = (t: string): CdicEntry => ({ bytes: utf8(t), literal: true });
const ref = (...indices: number[]): CdicEntry => ({ bytes: huffEncode(indices), literal: false });

function decoder(records: Uint8Array[]) {
  return makeHuffCdicDecompressor({ huffcdic: 0, numHuffcdic: records.length }, (index) => {
    const record = records[index];
    if (!record) throw new Error(`Missing record ${index}`);
    return record;
  });
}

const decodeText = (records: Uint8Array[], input: Uint8Array) => new TextDecoder().decode(decoder(records)(input));

describe('huffCdicDecode', () => {
  const dictionary = [lit('the '), lit('cat '), ref(0, 1), lit('sat')];
  const records = [huffRecord(), cdicRecord(dictionary)];

  it('decodes literal and nested entries', () => {
    expect(decodeText(records, huffEncode([0, 1, 3]))).toBe('the cat sat');
    expect(decodeText(records, huffEncode([2, 2, 3]))).toBe('the cat the cat sat');
  });

  it('decodes a non-literal entry once and reuses its expansion', () => {
    const cdic = cdicRecord(dictionary);
    const decode = decoder([huffRecord(), cdic]);
    expect(new TextDecoder().decode(decode(huffEncode([2])))).toBe('the cat ');
    cdic.fill(0, 16); // the dictionary's source bytes are gone now
    expect(new TextDecoder().decode(decode(huffEncode([2, 2])))).toBe('the cat the cat ');
  });

  it('uses a longer code through table 2 and drops a code that ends past the last bit', () => {
    // Byte values below 0x10 start codes longer than 8 bits; 12-bit codes have min 0, max 0x0ff.
    const table1 = Array.from({ length: 256 }, (_, b) => (b < 0x10 ? (0 << 8) | 8 : (255 << 8) | 0x80 | 8));
    const table2 = Array.from({ length: 32 }, (_, k): [number, number] =>
      k + 1 === 8 ? [0x10, 0xff] : k + 1 === 12 ? [0, 0xff] : [0xffffffff, 0],
    );
    const recs = [huffRecord(table1, table2), cdicRecord([lit('A'), lit('B'), lit('C')])];
    // 0x0fd is the 12-bit code of entry 2; the last 4 bits only fill the byte.
    expect(decodeText(recs, Uint8Array.of(0x0f, 0xd0))).toBe('C');
    // 8-bit code of entry 1 followed by the same 12-bit code: ends exactly at the last bit.
    expect(decodeText(recs, Uint8Array.of(0xfe, 0x0f, 0xd0).subarray(0, 3))).toBe('BC');
    expect(decodeText(recs, Uint8Array.of(0xfe, 0x0f))).toBe('B');
  });

  it('caps each CDIC record by 2^codeLength and by the entries still missing', () => {
    const recs = [
      huffRecord(),
      cdicRecord([lit('a'), lit('b'), lit('x')], 3, 1),
      cdicRecord([lit('c'), lit('d')], 3, 1),
      cdicRecord([lit('e')], 3, 1),
    ];
    expect(decodeText(recs, huffEncode([0, 1, 2]))).toBe('abc');
    expect(() => decoder(recs)(huffEncode([3]))).toThrow(/no dictionary entry/);
  });

  it.each([
    ['an entry that contains itself', [ref(0)], [0], /contains itself/],
    ['entries that contain each other', [lit('a'), ref(2), ref(1)], [0, 1], /contains itself/],
    ['an index past the dictionary', [lit('a')], [0, 9], /no dictionary entry/],
  ])('fails on %s', (_, entries, input, error) => {
    expect(() => decoder([huffRecord(), cdicRecord(entries)])(huffEncode(input))).toThrow(error);
  });

  it('stays usable after a failed record', () => {
    const decode = decoder([huffRecord(), cdicRecord([lit('a'), ref(0, 9)])]);
    expect(() => decode(huffEncode([1]))).toThrow(/no dictionary entry/);
    expect(new TextDecoder().decode(decode(huffEncode([0, 0])))).toBe('aa');
  });

  it('fails on a table-1 code length of 0 and when no length up to 32 fits', () => {
    const zero = huffRecord(Array.from({ length: 256 }, () => 0x80));
    expect(() => decoder([zero, cdicRecord([lit('a')])])(Uint8Array.of(1))).toThrow(/code length 0/);
    const never = huffRecord(
      Array.from({ length: 256 }, () => 8),
      Array.from({ length: 32 }, () => [0xffffffff, 0]),
    );
    expect(() => decoder([never, cdicRecord([lit('a')])])(Uint8Array.of(1))).toThrow(/code/);
  });
});

describe('makeHuffCdicDecompressor', () => {
  it.each([
    [
      'a HUFF record with another magic',
      [concat(ascii('HUFX'), huffRecord().subarray(4)), cdicRecord([])],
      'Invalid HUFF record',
    ],
    [
      'a CDIC record with another magic',
      [huffRecord(), concat(ascii('CDIX'), new Uint8Array(12))],
      'Invalid CDIC record',
    ],
    ['a CDIC codeLength of 31', [huffRecord(), cdicRecord([], 1, 31)], 'Invalid CDIC record'],
    ['a missing CDIC record', [huffRecord()], 'Missing record 1'],
  ])('fails on %s', (_, recs, message) => {
    expect(() =>
      makeHuffCdicDecompressor({ huffcdic: 0, numHuffcdic: 2 }, (i) => {
        if (!recs[i]) throw new Error(`Missing record ${i}`);
        return recs[i];
      }),
    ).toThrow(message);
  });

  it('fails with a range error when table 2 runs past the HUFF record', () => {
    expect(() => decoder([huffRecord().subarray(0, 1100), cdicRecord([])])).toThrow(RangeError);
  });
});

describe('a HUFF/CDIC book', () => {
  const dictionary = [lit('<html><body>'), lit('Hello '), lit('world'), ref(1, 2), lit('</body></html>')];

  function book(extra: Partial<Parameters<typeof firstRecord>[0]> = {}, cdic = cdicRecord(dictionary)) {
    const texts = [concat(huffEncode([0, 3]), Uint8Array.of(0x81)), concat(huffEncode([1, 4]), Uint8Array.of(0x81))];
    const first = firstRecord({
      compression: 17480,
      numTextRecords: 2,
      huffcdic: 3,
      numHuffcdic: 2,
      trailingFlags: 2,
      ...extra,
    });
    return pdbFile([first, ...texts, huffRecord(), cdic]);
  }

  it('opens and decodes every text record', async () => {
    const opened = await openMobiBook(book());
    expect(opened.getSpine().map((c) => c.text)).toEqual(['Hello worldHello ']);
  });

  it.each([
    ['a CDIC codeLength of 31', {}, cdicRecord(dictionary, 5, 31), 'Invalid CDIC record'],
    ['a self-containing entry', {}, cdicRecord([ref(0)]), /contains itself/],
    ['a HUFF record number past the file', { huffcdic: 40 }, undefined, /Missing record/],
  ])('does not open with %s', async (_, extra, cdic, error) => {
    await expect(openMobiBook(book(extra, cdic))).rejects.toThrow(error);
  });
});
