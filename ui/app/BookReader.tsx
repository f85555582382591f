import { Suspense } from 'react';
import type { ReaderSettings, Theme } from '../state/types';
import { fileExtension } from '../common/fileExtension';
import { lazyReader, ReaderPlaceholder } from './lazyReader';
import type { ReaderViewProps } from '../readers/contract';

const EpubReader = lazyReader('epub', () =>
  import('../readers/epub/view/EpubReader').then((module) => module.EpubReader),
);
const PdfReader = lazyReader('pdf', () => import('../readers/pdf/PdfReader').then((module) => module.PdfReader));
const MobiReader = lazyReader('mobi', () => import('../readers/mobi/MobiReader').then((module) => module.MobiReader));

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
  onActivity: () => void;
  onContentClick: () => void;
}

/**
 * Picks the reader view by the book's extension. Each view sits at its own fixed place with no
 * per-book key, so books of one format share one mounted view.
 */
export function BookReader(props: BookReaderProps) {
  return (
    <Suspense fallback={<ReaderPlaceholder />}>
      <ReaderView {...props} />
    </Suspense>
  );
}

function ReaderView(props: BookReaderProps) {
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
          onActivity={props.onActivity}
          onContentClick={props.onContentClick}
          {...callbacks}
        />
      );
    case 'pdf':
      return (
        <PdfReader filePath={filePath} progress={props.progress} readerSettings={props.readerSettings} {...callbacks} />
      );
    case 'mobi':
      return <MobiReader filePath={filePath} readerSettings={props.readerSettings} {...callbacks} />;
    default:
      return <div className="reader-content reader-empty">{'Unsupported format: ' + (extension || 'unknown')}</div>;
  }
}
