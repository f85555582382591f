// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { Suspense, type ComponentType } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { lazyReader } from './lazyReader';
import type { ReaderViewProps } from '../readers/contract';

function props(): ReaderViewProps {
  return {
    filePath: '/b/a.pdf',
    readerSettings: {},
    onTocChange: vi.fn(),
    onMetaChange: vi.fn(),
    onProgressChange: vi.fn(),
    onCurrentChapterChange: vi.fn(),
    onCalculating: vi.fn(),
  };
}

function View(shown: ReaderViewProps) {
  return <div data-view="pdf">{shown.filePath}</div>;
}

function renderLazy(load: () => Promise<ComponentType<ReaderViewProps>>, given: ReaderViewProps) {
  const Reader = lazyReader('pdf', load);
  return render(
    <Suspense fallback={<p>placeholder</p>}>
      <Reader {...given} />
    </Suspense>,
  );
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('lazyReader', () => {
  it('shows the placeholder until the script is in, then the view with its props', async () => {
    let arrive: (view: ComponentType<ReaderViewProps>) => void = () => {};
    const given = props();
    const { container } = renderLazy(() => new Promise((resolve) => (arrive = resolve)), given);
    expect(container.textContent).toBe('placeholder');
    await act(async () => arrive(View));
    expect(container.querySelector('[data-view]')?.textContent).toBe('/b/a.pdf');
    expect(given.onMetaChange).not.toHaveBeenCalled();
  });

  it('fails the book as the view would when its script cannot be fetched', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const given = props();
    const failure = new TypeError('Importing a module script failed.');
    const { container } = renderLazy(() => Promise.reject(failure), given);
    await act(async () => {});
    expect(given.onMetaChange).toHaveBeenCalledWith({ title: 'Error loading PDF' });
    expect(vi.mocked(given.onCalculating).mock.calls).toEqual([[true], [false]]);
    expect(logged).toHaveBeenCalledWith('Failed to load PDF:', failure);
    expect(container.querySelector('[data-view]')).toBeNull();
  });
});
