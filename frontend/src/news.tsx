// News display: cards and rail on the home view, list and detail on the news
// view, and the sanitised markdown rendering of a pull request's body.
import { Component, type ComponentPropsWithoutRef, type ReactNode } from 'react';
import Markdown, { type Components, type Options as MarkdownOptions } from 'react-markdown';
import rehypeRaw from 'rehype-raw';
import rehypeSanitize, { defaultSchema } from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';
import { isHttpUrl } from './host';
import {
  limitHtmlNesting,
  limitMarkdownNesting,
  markdownFitsBudget,
  PLAIN_BODY_CLASS,
  plainWhenTooDeep,
} from './markdownLimits';
import type { NewsItem, NewsMediaItem } from './types';

type Schema = typeof defaultSchema;

/** The sanitiser's default rules, plus video, link targets and picture sizing. */
export const newsSanitizeSchema: Schema = {
  ...defaultSchema,
  tagNames: [...(defaultSchema.tagNames ?? []), 'video'],
  attributes: {
    ...defaultSchema.attributes,
    a: [...(defaultSchema.attributes?.a ?? []), 'target', 'rel'],
    img: [...(defaultSchema.attributes?.img ?? []), 'width', 'height', 'loading', 'decoding'],
    source: ['src', 'type'],
    video: ['src', 'controls', 'preload', 'poster', 'width', 'height'],
  },
};

/** Keeps an absolute http(s) address; any other URL attribute value becomes empty. */
export function keepHttpUrl(url: string): string {
  return isHttpUrl(url) ? url : '';
}

type Props<T extends 'a' | 'img' | 'video' | 'source'> = ComponentPropsWithoutRef<T> & { node?: unknown };

export const newsMarkdownComponents: Components = {
  a({ node: _node, href, children, className: _className, target: _target, rel: _rel, ...rest }: Props<'a'>) {
    if (!isHttpUrl(href)) return <span>{children}</span>;
    return (
      <a {...rest} href={href} target="_blank" rel="noopener noreferrer" className="text-[#7fc4ff] underline">
        {children}
      </a>
    );
  },
  img({ node: _node, src, alt, className: _className, loading: _loading, ...rest }: Props<'img'>) {
    if (!isHttpUrl(src)) return null;
    return <img {...rest} src={src} alt={alt || 'PR media'} loading="lazy" className="vx-news-markdown-image" />;
  },
  video({
    node: _node,
    src,
    children,
    className: _className,
    controls: _controls,
    preload: _preload,
    ...rest
  }: Props<'video'>) {
    if (typeof src === 'string' && src !== '' && !isHttpUrl(src)) return null;
    return (
      <video {...rest} src={src || undefined} controls preload="metadata" className="vx-news-markdown-video">
        {children}
      </video>
    );
  },
  source({ node: _node, src, ...rest }: Props<'source'>) {
    if (!isHttpUrl(src)) return null;
    return <source {...rest} src={src} />;
  },
};

/** A body drawn as its text, line breaks kept. */
function PlainBody({ text }: { text: string }) {
  return <div className={PLAIN_BODY_CLASS}>{text}</div>;
}

/** Whatever goes wrong while one body is drawn, that body falls back to its plain text. */
export class BodyBoundary extends Component<{ fallback: ReactNode; children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

const remarkPlugins: NonNullable<MarkdownOptions['remarkPlugins']> = [remarkGfm, limitMarkdownNesting];
const rehypePlugins: NonNullable<MarkdownOptions['rehypePlugins']> = [
  rehypeRaw,
  limitHtmlNesting,
  [rehypeSanitize, newsSanitizeSchema],
  plainWhenTooDeep,
];

/**
 * Draws a pull request's body: GFM, raw HTML merged in, sanitised, http(s)
 * addresses only; within bounded time and depth (`markdownLimits`), else as
 * plain text.
 */
export function NewsMarkdown({ source }: { source: string }) {
  const plain = <PlainBody text={source} />;
  if (!markdownFitsBudget(source)) return plain;
  return (
    <BodyBoundary key={source} fallback={plain}>
      <Markdown
        remarkPlugins={remarkPlugins}
        rehypePlugins={rehypePlugins}
        urlTransform={keepHttpUrl}
        components={newsMarkdownComponents}
      >
        {source}
      </Markdown>
    </BodyBoundary>
  );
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
          <img className="vx-home-card-image" src={cardSource(item)} alt={item.title} />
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
              <img className="vx-rail-media" src={source} alt={item.title} />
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
          <NewsMarkdown source={newsBodySource(item)} />
        </div>
      </div>
      <section className="mt-4 border border-black bg-[#161616] p-3 text-sm text-zinc-100">
        <p className="mb-2 text-xs uppercase tracking-[0.1em] text-zinc-400">Media</p>
        <DetailMedia media={item.media} />
      </section>
    </article>
  );
}
