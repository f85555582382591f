import type { ReaderSettings, Theme } from '../state/types';
import { EpubReader } from '../readers/epub/EpubReader';
import { MobiReader } from '../readers/mobi/MobiReader';
import { PdfReader } from '../readers/pdf/PdfReader';
import { fileExtension } from './fileExtension';
import type { ReaderViewProps } from './readerView';

interface BookReaderProps {
  filePath: string | null;
  theme: Theme;
  progress: string | null;
  readerSettings: ReaderSettings;
  onTocChange: ReaderViewProps['onTocChange'];
  onBookMetaChange: ReaderViewProps['onMetaChange'];
  onProgressChange: ReaderViewProps['onProgressChange'];
  onCurrentChapterChange: ReaderViewProps['onCurrentChapterChange'];
  onCalculating: ReaderViewProps['onCalculating'];
}

/**
 * Picks the reader view by the book's extension. Each view sits at its own fixed place with no
 * per-book key, so books of one format share one mounted view.
 */
export function BookReader(props: BookReaderProps) {
  const { filePath } = props;
  if (!filePath) {
    return <div className="reader-content reader-empty">Open a book to start reading</div>;
  }
  const callbacks = {
    onTocChange: props.onTocChange,
    onMetaChange: props.onBookMetaChange,
    onProgressChange: props.onProgressChange,
    onCurrentChapterChange: props.onCurrentChapterChange,
    onCalculating: props.onCalculating,
  };
  const extension = fileExtension(filePath);
  switch (extension) {
    case 'epub':
      return (
        <EpubReader
          filePath={filePath}
          theme={props.theme}
          progress={props.progress}
          readerSettings={props.readerSettings}
          {...callbacks}
        />
      );
    case 'pdf':
      return (
        <PdfReader
          filePath={filePath}
          progress={props.progress}
          readerSettings={props.readerSettings}
          {...callbacks}
        />
      );
    case 'mobi':
      return <MobiReader filePath={filePath} readerSettings={props.readerSettings} {...callbacks} />;
    default:
      return (
        <div className="reader-content reader-empty">
          {'Unsupported format: ' + (extension || 'unknown')}
        </div>
      );
  }
}
