import { useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import type { ReaderViewProps } from '../../shell/readerView';
import { contentStyle, scrollContainerStyle } from './contentStyle';
import { fileposLinkTarget, fileposSectionId } from './fileposLinks';
import { createPositionSaver } from '../positionSaver';
import { useArrowKeyScroll } from './useArrowKeyScroll';
import { showSection, useMobiBook, type LoadReports } from './useMobiBook';
import { useScrollKeptOnSettings } from './useScrollKeptOnSettings';

type MobiReaderProps = Omit<ReaderViewProps, 'theme' | 'progress'>;

/** Every section of a MOBI book, one after another, in one scrolled column. */
export function MobiReader(props: MobiReaderProps) {
  const { filePath, readerSettings } = props;
  const containerRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const fraction = useRef(0);
  const reports = useRef<LoadReports>(props);
  useLayoutEffect(() => {
    reports.current = props;
  });
  const [positionSaver] = useState(createPositionSaver);

  const refs = { container: containerRef, content: contentRef, fraction, reports };
  const bookRef = useMobiBook(filePath, props.onCalculating, refs, positionSaver);
  useScrollKeptOnSettings(readerSettings, containerRef, contentRef, fraction);
  useArrowKeyScroll(containerRef);

  // A link to a position in the book's own text shows the section that holds it.
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const href = fileposLinkTarget(event.target);
    if (href === null) return;
    event.preventDefault();
    const id = bookRef.current ? fileposSectionId(bookRef.current, href) : null;
    if (id !== null) showSection(containerRef.current, id);
  };

  return (
    <div ref={containerRef} className="reader-content" style={scrollContainerStyle(readerSettings)}>
      <div ref={contentRef} style={contentStyle(readerSettings)} onClick={onClick} />
    </div>
  );
}
