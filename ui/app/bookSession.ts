import type { TocItem } from '../readers/contract';

/** What App shows of the current book; all of it starts again when the book changes. */
export interface BookSession {
  path: string | null;
  title: string | null;
  progress: string | null;
  toc: TocItem[];
  chapterId: string | null;
}

export type BookSessionAction =
  /** Another book is current (`progress`: its stored percentage, as text), or none. */
  | { type: 'switched'; path: string | null; progress: string | null }
  | { type: 'title'; title: string | null }
  | { type: 'progress'; text: string }
  | { type: 'toc'; toc: TocItem[] }
  | { type: 'chapter'; chapterId: string | null };

export const noBook: BookSession = { path: null, title: null, progress: null, toc: [], chapterId: null };

export function bookSessionReducer(session: BookSession, action: BookSessionAction): BookSession {
  switch (action.type) {
    case 'switched':
      return { ...noBook, path: action.path, progress: action.progress };
    case 'title':
      return { ...session, title: action.title };
    case 'progress':
      return { ...session, progress: action.text };
    case 'toc':
      return { ...session, toc: action.toc };
    case 'chapter':
      return { ...session, chapterId: action.chapterId };
  }
}
