// What the page gives the locations worker, and what it answers.
import { storedData, zipEntries } from '../book/zipEntries';

/** One section's data within the job's `data`, as the zip stores it. */
interface StoredSection {
  start: number;
  end: number;
  method: number;
  size: number;
}

export interface LocationsJob {
  /** The sections' stored data, one after another: the rest of the book stays on the page. */
  data: Uint8Array;
  /** Each section's place in `data` (null for one not read here) and epub.js's written form of its CFI base. */
  sections: { stored: StoredSection | null; base: string }[];
  chars: number;
}

/** Per section of the job, its locations, or null for a section left to epub.js. */
export type SectionsLocations = (string[] | null)[];

/** The job for the sections in `files` (an empty name for one not read here) of the zip `bytes`. */
export function locationsJob(
  bytes: Uint8Array,
  sections: { file: string; base: string }[],
  chars: number,
): LocationsJob {
  const entries = zipEntries(bytes);
  const found = sections.map(({ file }) => {
    const entry = file ? entries?.get(file) : undefined;
    const data = entry && storedData(bytes, entry);
    return data ? { data, method: entry.method, size: entry.size } : null;
  });
  const data = new Uint8Array(found.reduce((sum, part) => sum + (part?.data.length ?? 0), 0));
  let at = 0;
  return {
    data,
    sections: sections.map(({ base }, index) => {
      const part = found[index];
      if (!part) return { stored: null, base };
      data.set(part.data, at);
      at += part.data.length;
      return { stored: { start: at - part.data.length, end: at, method: part.method, size: part.size }, base };
    }),
    chars,
  };
}
