import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { useBookLoad } from '../readers/useBookLoad';
import { useLatest } from '../readers/useLatest';
import type { loadErrorTitleOf, ReaderReports, ReaderViewProps } from '../readers/contract';

type ReaderFormat = keyof typeof loadErrorTitleOf;

/** Where the view will be while its script is fetched. */
export function ReaderPlaceholder() {
  return <div style={{ flex: 1 }} />;
}

/** Stands in for a view whose script could not be fetched: its book fails to load, as the view would report it. */
function failedView<P extends ReaderViewProps>(format: ReaderFormat, error: unknown): ComponentType<P> {
  return function FailedView(props: P) {
    const reports = useLatest<ReaderReports>(props);
    useBookLoad(props.filePath, format, reports, (token) => {
      token.fail(error);
      return () => {};
    });
    return <ReaderPlaceholder />;
  };
}

/**
 * A reader view in a script of its own, fetched when the first book of its format opens, so
 * that start-up runs none of the readers' code.
 */
export function lazyReader<P extends ReaderViewProps>(
  format: ReaderFormat,
  load: () => Promise<ComponentType<P>>,
): LazyExoticComponent<ComponentType<P>> {
  return lazy(() =>
    load().then(
      (view) => ({ default: view }),
      (error: unknown) => ({ default: failedView<P>(format, error) }),
    ),
  );
}
