import { useRef, useState } from 'react';
import type { ReaderViewProps } from '../contract';
import { contentStyle, scrollContainerStyle } from './contentStyle';
import { createPositionSaver } from '../positionSaver';
import { useLatest } from '../useLatest';
import { useArrowKeyScroll } from './useArrowKeyScroll';
import { useMobiBook } from './useMobiBook';
import { useScrollKeptOnSettings } from './useScrollKeptOnSettings';

type MobiReaderProps = Omit<ReaderViewProps, 'theme' | 'progress'>;

/** Every section of a MOBI book, one after another, in one scrolled column. */
export function MobiReader(props: MobiReaderProps) {
  const { filePath, readerSettings } = props;
  const containerRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const fraction = useRef(0);
  const reports = useLatest(props);
  const [positionSaver] = useState(createPositionSaver);

  const refs = { container: containerRef, content: contentRef, fraction, reports };
  useMobiBook(filePath, refs, positionSaver);
  useScrollKeptOnSettings(readerSettings, containerRef, contentRef, fraction);
  useArrowKeyScroll(containerRef);

  return (
    <div ref={containerRef} className="reader-content" style={scrollContainerStyle(readerSettings)}>
      <div ref={contentRef} style={contentStyle(readerSettings)} />
    </div>
  );
}
