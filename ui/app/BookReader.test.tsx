// @vitest-environment jsdom
import { cleanup, render, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { BookReader } from './BookReader';
import type { ReaderViewProps } from '../readers/contract';

// Stand-in views that log their mounts, unmounts and props.
const views = vi.hoisted(() => ({
  log: [] as string[],
  props: {} as Record<string, Record<string, unknown>>,
}));

vi.mock('../readers/epub/view/EpubReader', () => ({ EpubReader: fakeView('epub') }));
vi.mock('../readers/pdf/PdfReader', () => ({ PdfReader: fakeView('pdf') }));
vi.mock('../readers/mobi/MobiReader', () => ({ MobiReader: fakeView('mobi') }));

function fakeView(name: string) {
  return function FakeView(props: ReaderViewProps) {
    views.props[name] = { ...props };
    useEffect(() => {
      views.log.push(`mount ${name}`);
      return () => void views.log.push(`unmount ${name}`);
    }, []);
    return <div data-view={name}>{props.filePath}</div>;
  };
}

const callbacks = {
  onTocChange: () => {},
  onBookMetaChange: () => {},
  onProgressChange: () => {},
  onCurrentChapterChange: () => {},
  onCalculating: () => {},
  onActivity: () => {},
  onContentClick: () => {},
};

function reader(filePath: string | null) {
  return (
    <BookReader filePath={filePath} theme="dark" progress="37%" readerSettings={{ fontSize: 120 }} {...callbacks} />
  );
}

function shown(container: HTMLElement): string {
  const view = container.querySelector('[data-view]');
  if (view) return `view ${view.getAttribute('data-view')}`;
  const empty = container.querySelector('.reader-content.reader-empty');
  return empty ? `text ${empty.textContent}` : 'nothing';
}

// Each view's script is fetched once, when the first book of its format opens.
beforeAll(async () => {
  for (const path of ['/b/a.epub', '/b/a.pdf', '/b/a.mobi']) {
    const { container } = render(reader(path));
    await waitFor(() => expect(container.querySelector('[data-view]')).not.toBeNull());
    cleanup();
  }
});

afterEach(() => {
  cleanup();
  views.log.length = 0;
  views.props = {};
});

describe('BookReader', () => {
  it.each([
    [null, 'text Open a book to start reading'],
    ['', 'text Open a book to start reading'],
    ['D:\\Books\\Novel.EPUB', 'view epub'],
    ['/home/u/a.pdf', 'view pdf'],
    ['/home/u/a.Mobi', 'view mobi'],
    ['D:\\Books\\novel', 'text Unsupported format: unknown'],
    ['D:\\Books\\novel.', 'text Unsupported format: unknown'],
    ['D:\\My.Books\\novel', 'text Unsupported format: books\\novel'],
    ['D:\\Books\\story.azw3', 'text Unsupported format: azw3'],
  ])('%s shows %s', (path, expected) => {
    const { container } = render(reader(path));
    expect(shown(container)).toBe(expected);
  });

  it('passes each view its own props, with onBookMetaChange as onMetaChange', () => {
    render(reader('/b/a.epub'));
    const shared = {
      filePath: '/b/a.epub',
      readerSettings: { fontSize: 120 },
      onTocChange: callbacks.onTocChange,
      onMetaChange: callbacks.onBookMetaChange,
      onProgressChange: callbacks.onProgressChange,
      onCurrentChapterChange: callbacks.onCurrentChapterChange,
      onCalculating: callbacks.onCalculating,
    };
    expect(views.props.epub).toEqual({
      ...shared,
      theme: 'dark',
      progress: '37%',
      onActivity: callbacks.onActivity,
      onContentClick: callbacks.onContentClick,
    });
    cleanup();
    render(reader('/b/a.pdf'));
    expect(views.props.pdf).toEqual({ ...shared, filePath: '/b/a.pdf', progress: '37%' });
    cleanup();
    render(reader('/b/a.mobi'));
    expect(views.props.mobi).toEqual({ ...shared, filePath: '/b/a.mobi' });
  });

  it('keeps one view mounted across books of its format and swaps it for another format', () => {
    const { rerender, container } = render(reader('/b/one.epub'));
    rerender(reader('/b/two.EPUB'));
    expect(views.log).toEqual(['mount epub']);
    expect(container.textContent).toBe('/b/two.EPUB');

    rerender(reader('/b/three.pdf'));
    rerender(reader('/b/x.azw3'));
    rerender(reader('/b/four.pdf'));
    rerender(reader(null));
    expect(views.log).toEqual(['mount epub', 'unmount epub', 'mount pdf', 'unmount pdf', 'mount pdf', 'unmount pdf']);
  });
});
