// The modules of epub.js that `epubjs.ts` imports one by one: the package declares only
// its index, and these declarations only what the adapter uses.

declare module 'epubjs/src/archive' {
  /** The archive a book serves its files from: `request` and `createUrl` read through the three getters. */
  export default class Archive {
    getText(url: string): Promise<string> | undefined;
    getBlob(url: string, mimeType?: string): Promise<Blob> | undefined;
    getBase64(url: string, mimeType?: string): Promise<string> | undefined;
    request(url: string, type?: string): Promise<unknown>;
    handleResponse(response: unknown, type?: string): unknown;
    createUrl(url: string, options?: { base64?: boolean }): Promise<string>;
    revokeUrl(url: string): void;
    destroy(): void;
  }
}

declare module 'epubjs/src/utils/mime' {
  /** The media type epub.js gives a file by its extension. */
  const mime: { lookup(path: string): string };
  export default mime;
}

declare module 'epubjs/src/managers/default' {
  /** The manager of a paginated rendition: its stage (the container in the book's area) and its views. */
  export default class DefaultViewManager {
    settings: { fullsize?: boolean };
    container: HTMLElement;
    stage?: { orientationChangeFunc?: EventListener };
    _onScroll?: EventListener;
    onScroll(): void;
    addEventListeners(): void;
    destroy(): void;
  }
}
