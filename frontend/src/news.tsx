// News display: cards and rail on the home view, list and detail on the news
// view. A body is drawn by the markdown renderer of newsMarkdown.tsx, which
// the page loads only after its first paint.
import { useEffect, useState, type ReactNode } from 'react';
import { isHttpUrl } from './host';
import { CARD_SIZES, pictureSrcSet, RAIL_SIZES } from './pictures';
import type { NewsItem, NewsMediaItem } from './types';

type MarkdownModule = typeof import('./newsMarkdown');

let markdownModule: MarkdownModule | undefined;
let markdownFailed = false;
let markdownLoading: Promise<MarkdownModule> | undefined;

/** Loads the markdown renderer (once); answers it when it has arrived. */
export function loadNewsMarkdown(): Promise<MarkdownModule> {
  markdownLoading ??= import('./newsMarkdown').then(
    (module) => (markdownModule = module),
    (error: unknown) => {
      markdownFailed = true;
      throw error;
    },
  );
  return markdownLoading;
}

/**
 * A pull request's body, drawn by the markdown renderer. Until the renderer
 * has arrived the body stays empty (and its arrival is asked for); should it
 * never arrive, the body is drawn as its plain text.
 */
function NewsBody({ source }: { source: string }) {
  const [, setArrived] = useState(markdownModule !== undefined);
  useEffect(() => {
    if (markdownModule !== undefined || markdownFailed) return;
    let current = true;
    const update = () => {
      if (current) setArrived(true);
    };
    loadNewsMarkdown().then(update, update);
    return () => {
      current = false;
    };
  }, []);
  if (markdownModule !== undefined) {
    const { NewsMarkdown } = markdownModule;
    return <NewsMarkdown source={source} />;
  }
  // The renderer's own plain form (markdownLimits' PLAIN_BODY_CLASS).
  if (markdownFailed) return <div className="vx-news-plain">{source}</div>;
  return null;
}

export const NO_DESCRIPTION = 'No description available for this pull request.';

/** The body's source text: the markdown, else the plain body, else a fixed line. */
export function newsBodySource(item: NewsItem): string {
  const markdown = (item.prBodyMarkdown ?? '').trim();
  if (markdown !== '') return markdown;
  const plain = (item.prBody ?? '').trim();
  if (plain !== '') return plain;
  return NO_DESCRIPTION;
}

/** The items whose title, excerpt, date or bodies contain the trimmed, lower-cased search. */
export function filterNews(news: NewsItem[], search: string): NewsItem[] {
  const term = search.trim().toLowerCase();
  if (term === '') return news;
  return news.filter((item) => {
    const text = [item.title, item.excerpt, item.date, item.prBodyMarkdown, item.prBody]
      .filter((part): part is string => typeof part === 'string' && part !== '')
      .join(' ')
      .toLowerCase();
    return text.includes(term);
  });
}

export function leadMedium(item: NewsItem): NewsMediaItem | undefined {
  return item.media?.[0];
}

export const COVER_IMAGE = '/images/orvanecover.png';

function cardSource(item: NewsItem): string {
  const lead = leadMedium(item);
  return lead && isHttpUrl(lead.url) ? lead.url : COVER_IMAGE;
}

function hasPrNumber(item: NewsItem): item is NewsItem & { prNumber: number } {
  return typeof item.prNumber === 'number' && item.prNumber !== 0;
}

export function HomeCards({ news, onSelect }: { news: NewsItem[]; onSelect: (id: string) => void }) {
  return (
    <>
      {news.slice(0, 3).map((item) => (
        <button key={item.id} type="button" className="vx-home-card" onClick={() => onSelect(item.id)}>
          <img
            className="vx-home-card-image"
            src={cardSource(item)}
            srcSet={pictureSrcSet(cardSource(item))}
            sizes={CARD_SIZES}
            alt={item.title}
          />
          <div className="vx-home-card-body">
            <p className="vx-home-card-date">{item.date}</p>
            <h3>{item.title}</h3>
            <p>{item.excerpt}</p>
          </div>
        </button>
      ))}
    </>
  );
}

export function HomeRail({ news, onSelect }: { news: NewsItem[]; onSelect: (id: string) => void }) {
  return (
    <>
      {news.slice(0, 4).map((item) => {
        const source = cardSource(item);
        const lead = leadMedium(item);
        const isVideo = lead?.type === 'video' && isHttpUrl(lead.url);
        return (
          <button key={item.id} type="button" className="vx-rail-card" onClick={() => onSelect(item.id)}>
            {isVideo ? (
              <video className="vx-rail-media" src={source} muted preload="metadata" />
            ) : (
              <img
                className="vx-rail-media"
                src={source}
                srcSet={pictureSrcSet(source)}
                sizes={RAIL_SIZES}
                alt={item.title}
              />
            )}
            <span>{item.title}</span>
          </button>
        );
      })}
    </>
  );
}

function ListThumbnail({ item }: { item: NewsItem }) {
  const lead = leadMedium(item);
  if (!lead || !isHttpUrl(lead.url)) return null;
  const className = 'mt-3 h-36 w-full border border-black object-cover';
  if (lead.type === 'video') return <video className={className} src={lead.url} controls preload="metadata" />;
  return <img className={className} src={lead.url} alt={lead.alt || 'News media thumbnail'} />;
}

export function NewsList({ news, onSelect }: { news: NewsItem[]; onSelect: (id: string) => void }) {
  return (
    <>
      {news.map((item) => (
        <button
          key={item.id}
          type="button"
          className="w-full min-w-0 break-words border border-black bg-[#202020] p-4 text-left text-white shadow-card-left transition-colors hover:bg-[#252525]"
          onClick={() => onSelect(item.id)}
        >
          <p className="text-xs uppercase tracking-[0.1em] text-zinc-400">{item.date}</p>
          <h3 className="mt-1 text-xl">{item.title}</h3>
          <p className="mt-2 text-sm text-zinc-200">{item.excerpt}</p>
          <ListThumbnail item={item} />
          {hasPrNumber(item) ? <p className="mt-2 text-xs text-zinc-400">PR #{item.prNumber}</p> : null}
        </button>
      ))}
    </>
  );
}

function DetailMedia({ media }: { media: NewsMediaItem[] | null | undefined }): ReactNode {
  if (!media || media.length === 0) return <p className="text-zinc-300">No media available</p>;
  return (
    <div className="grid gap-3 md:grid-cols-2">
      {media.map((entry, index) => {
        if (!isHttpUrl(entry.url)) return null;
        if (entry.type === 'video') {
          return (
            <video key={index} src={entry.url} controls preload="metadata" className="vx-news-markdown-video" />
          );
        }
        return <img key={index} src={entry.url} alt={entry.alt || 'PR media'} className="vx-news-markdown-image" />;
      })}
    </div>
  );
}

export function NewsDetail({
  item,
  onBack,
  onOpen,
}: {
  item: NewsItem;
  onBack: () => void;
  onOpen: (item: NewsItem) => void;
}) {
  return (
    <article className="min-w-0 break-words border border-black bg-[#202020] p-4 text-white shadow-card-left">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <button type="button" className="vx-row-btn" onClick={onBack}>
          Back to News
        </button>
        <button type="button" className="vx-row-btn" onClick={() => onOpen(item)}>
          Open on GitHub
        </button>
      </div>
      <p className="mt-3 text-xs uppercase tracking-[0.1em] text-zinc-400">{item.date}</p>
      <h3 className="mt-1 text-2xl">{item.title}</h3>
      <div className="mt-3 flex flex-wrap gap-3 text-xs text-zinc-300">
        {hasPrNumber(item) ? <span>PR #{item.prNumber}</span> : null}
        {item.prAuthor ? <span>Author: {item.prAuthor}</span> : null}
        {item.mergedAt ? <span>Merged: {item.mergedAt}</span> : null}
      </div>
      <div className="mt-4 border border-black bg-[#161616] p-3 text-sm text-zinc-100">
        <div className="vx-news-markdown">
          <NewsBody source={newsBodySource(item)} />
        </div>
      </div>
      <section className="mt-4 border border-black bg-[#161616] p-3 text-sm text-zinc-100">
        <p className="mb-2 text-xs uppercase tracking-[0.1em] text-zinc-400">Media</p>
        <DetailMedia media={item.media} />
      </section>
    </article>
  );
}
