// The sanitised markdown rendering of a pull request's body. The page loads
// this module, with the markdown parser and the sanitiser it pulls in, after
// its first paint (`loadNewsMarkdown` in news.tsx), so that they cost nothing
// before the window shows the page.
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
