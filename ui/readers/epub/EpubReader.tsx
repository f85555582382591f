import type { ReaderViewProps } from '../../shell/readerView';

/** EPUB reader view. Rendering comes with the EPUB reader; for now only its outer element. */
export function EpubReader(_props: ReaderViewProps) {
  return <div style={{ flex: 1, display: 'flex', flexDirection: 'column', overflow: 'hidden' }} />;
}
