import type { ReaderViewProps } from '../../shell/readerView';

/** MOBI reader view. Rendering comes with the MOBI reader; for now only its scroll container. */
export function MobiReader(_props: ReaderViewProps) {
  return <div className="reader-content" />;
}
