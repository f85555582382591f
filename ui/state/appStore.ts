// The page's only access to stored state.

import type { BookMeta, ReaderSettings, ReadingPosition, Theme } from './types';

export const recentFilesLimit = 10;

const todo = (): never => {
  throw new Error('not implemented');
};

export const AppStore = {
  getTheme: async (): Promise<Theme> => todo(),
  setTheme: async (_theme: Theme): Promise<void> => todo(),
  getAutoHideUI: async (): Promise<boolean> => todo(),
  setAutoHideUI: async (_enabled: boolean): Promise<void> => todo(),
  getReaderSettings: async (): Promise<ReaderSettings> => todo(),
  setReaderSettings: async (_settings: ReaderSettings): Promise<void> => todo(),
  getPosition: async (_path: string): Promise<ReadingPosition | undefined> => todo(),
  setPosition: async (_path: string, _position: ReadingPosition): Promise<void> => todo(),
  getLastOpenedBook: async (): Promise<string | undefined> => todo(),
  setLastOpenedBook: async (_path: string): Promise<void> => todo(),
  clearLastOpenedBook: async (): Promise<void> => todo(),
  getRecentFiles: async (): Promise<string[]> => todo(),
  addRecentFile: async (_path: string): Promise<void> => todo(),
  removeRecentFile: async (_path: string): Promise<void> => todo(),
  updateBookMeta: async (_path: string, _patch: BookMeta): Promise<void> => todo(),
  getAllBookMeta: async (): Promise<Record<string, BookMeta>> => todo(),
};
