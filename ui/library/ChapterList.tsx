import { activateOnKey } from '../common/focusable';
import type { TocItem } from '../readers/contract';

interface ChapterListProps {
  items: TocItem[];
  depth?: number;
  currentChapterId: string | null;
}

/** A chapter tree; each nested level sits 0.75rem further in than its parent. */
export function ChapterList({ items, depth = 0, currentChapterId }: ChapterListProps) {
  return (
    <ul className="chapter-list" style={depth > 0 ? { paddingLeft: '0.75rem' } : undefined}>
      {items.map((item, index) => {
        const current = item.id !== false && item.id === currentChapterId;
        return (
          <li key={item.id === false ? `#${index}` : item.id}>
            <div
              className={current ? 'chapter-item current' : 'chapter-item'}
              title={item.label}
              role="button"
              tabIndex={0}
              aria-current={current ? 'true' : undefined}
              onClick={() => item.navigate()}
              onKeyDown={activateOnKey(() => item.navigate())}
            >
              {item.label}
            </div>
            {item.children && item.children.length > 0 && (
              <ChapterList items={item.children} depth={depth + 1} currentChapterId={currentChapterId} />
            )}
          </li>
        );
      })}
    </ul>
  );
}
