import type { ReaderViewProps } from '../../shell/readerView';

/** PDF reader view. Rendering comes with the PDF reader; for now only its outer element. */
export function PdfReader(_props: ReaderViewProps) {
  return <div style={{ flex: 1, display: 'flex', flexDirection: 'column', overflow: 'hidden' }} />;
}
