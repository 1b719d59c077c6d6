// The news on the page: the items, the search that narrows them, the item
// open in detail, the refresh, and the link to an item's pull request.
import { useMemo, useState } from 'react';
import { call } from '../commands';
import { describeError } from '../host';
import { filterNews } from '../news';
import type { NewsItem, ViewKey } from '../types';
import type { SetStatus } from './status';

export function useNews({ setStatus, showView }: { setStatus: SetStatus; showView: (view: ViewKey) => void }) {
  const [news, setNews] = useState<NewsItem[]>([]);
  const [selectedNewsId, setSelectedNewsId] = useState<string | null>(null);
  const [search, setSearch] = useState('');

  const filteredNews = useMemo(() => filterNews(news, search), [news, search]);
  // The selection is looked up in all the news: the detail ignores the search.
  const selectedNews = useMemo(
    () => (selectedNewsId === null ? undefined : news.find((item) => item.id === selectedNewsId)),
    [news, selectedNewsId],
  );

  /** The news refresh; a silent one says nothing, neither its success nor its failure. */
  const onRefreshNews = async (silent = false) => {
    try {
      const items = await call('refresh_news_mock');
      setNews(Array.isArray(items) ? items : []);
      if (!silent) setStatus('News updated');
    } catch (error) {
      if (!silent) setStatus(`Failed to load news: ${describeError(error)}`);
    }
  };

  /** An item chosen on the home view opens in detail on the news view. */
  const openFromHome = (id: string) => {
    setSelectedNewsId(id);
    showView('news');
  };

  const onOpenOnGithub = (item: NewsItem) => {
    if (!item.prUrl) {
      setStatus('No pull request URL available for this item.');
      return;
    }
    window.open(item.prUrl, '_blank', 'noopener,noreferrer');
  };

  return {
    filteredNews,
    selectedNews,
    search,
    setSearch,
    setNews,
    select: setSelectedNewsId,
    openFromHome,
    onRefreshNews,
    onOpenOnGithub,
  };
}

export type News = ReturnType<typeof useNews>;
