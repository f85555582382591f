// Pointer movement and clicks in the book's content documents, which the page's own listeners do
// not see: the "epub-mousemove" and "epub-click" messages, reported as activity and content clicks.

import { useEffect } from 'react';
import type { ReaderReports } from '../../contract';
import type { Latest } from '../../useLatest';
import { acceptFrameMessage } from './frameMessages';

export function useContentReports(reports: Latest<ReaderReports>) {
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      if (acceptFrameMessage(event, 'epub-mousemove')) reports.current.onActivity?.();
      else if (acceptFrameMessage(event, 'epub-click')) reports.current.onContentClick?.();
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [reports]);
}
