import { vi } from 'vitest';
import type { ReaderReports } from '../readers/contract';

// Spies for every report a reader view makes, for the views' component tests.
export function reporters() {
  return {
    onTocChange: vi.fn(),
    onMetaChange: vi.fn(),
    onProgressChange: vi.fn(),
    onCurrentChapterChange: vi.fn(),
    onCalculating: vi.fn(),
    onActivity: vi.fn(),
    onContentClick: vi.fn(),
  } satisfies ReaderReports;
}

export type Reporters = ReturnType<typeof reporters>;
