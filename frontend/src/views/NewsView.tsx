// The news view: the list of items, or one item in detail.
import { NewsDetail, NewsList } from '../news';
import type { NewsItem } from '../types';

export function NewsView({
  news,
  selected,
  onSelect,
  onBack,
  onOpen,
}: {
  news: NewsItem[];
  selected: NewsItem | undefined;
  onSelect: (id: string) => void;
  onBack: () => void;
  onOpen: (item: NewsItem) => void;
}) {
  return (
    <div className="mx-auto grid max-w-5xl gap-3">
      {selected ? (
        <NewsDetail item={selected} onBack={onBack} onOpen={onOpen} />
      ) : (
        <NewsList news={news} onSelect={onSelect} />
      )}
    </div>
  );
}
