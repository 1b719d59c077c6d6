// The page's pictures at the sizes it draws them. Beside each picture of
// public/images lie smaller copies, `<name>-<width>.png`, drawn from the same
// cells by tools/make_pictures.py (its VARIANTS hold these widths). An img
// keeps the picture itself as its src and offers the copies in its srcset,
// with `sizes` saying how wide it is drawn, so the engine fetches and decodes
// the smallest copy that is sharp at the window's pixel density instead of
// the full picture.

/** Width of each picture and of its smaller copies, in pixels. */
export const pictureWidths: Readonly<Record<string, { width: number; copies: readonly number[] }>> = {
  '/images/nav-home.png': { width: 1250, copies: [24, 28, 48, 56] },
  '/images/nav-game.png': { width: 1024, copies: [24, 28, 48, 56] },
  '/images/nav-news.png': { width: 1024, copies: [24, 28, 48, 56] },
  '/images/nav-settings.png': { width: 1024, copies: [24, 28, 48, 56] },
  '/images/orvane.png': { width: 1920, copies: [768, 1152, 1536] },
  '/images/orvanecover.png': { width: 2730, copies: [455, 910, 1365] },
};

/** The srcset of a picture: its copies and itself, by width; none for other sources. */
export function pictureSrcSet(src: string | undefined): string | undefined {
  const entry = src === undefined ? undefined : pictureWidths[src];
  if (!entry || !src) return undefined;
  const stem = src.slice(0, -'.png'.length);
  return [...entry.copies.map((w) => `${stem}-${w}.png ${w}w`), `${src} ${entry.width}w`].join(', ');
}

// How wide each picture is drawn, in CSS pixels (the style sheet's sizes).
// Narrow windows (1024 pixels or less) have the 76-pixel sidebar, wider ones
// the 188-pixel one.

/** A navigation icon: 24 by 24 in the sidebar. */
export const SIDEBAR_ICON_SIZES = '24px';
/** A navigation icon: 28 by 28 in the top bar. */
export const TOPBAR_ICON_SIZES = '28px';
/**
 * The hero fills its frame, cropped: as wide as the home view's first column
 * (the view less its padding, the rail and the borders), or, where the frame
 * (62% of the window's height) is relatively taller than the picture, as wide
 * as that height at 16:9.
 */
export const HERO_SIZES =
  '(max-width: 1024px) and (max-aspect-ratio: 5/4) 110vh, (max-width: 1024px) calc(100vw - 102px), ' +
  '(max-aspect-ratio: 3/2) 110vh, calc(100vw - 358px)';
/** A news card's picture: a third of the first column, or the whole column in narrow windows; 120 high, cropped. */
export const CARD_SIZES = '(max-width: 1024px) calc(100vw - 102px), calc(33.33vw - 129px)';
/** A rail card's picture: 92 high, cropped from a 16:9 picture. */
export const RAIL_SIZES = '164px';
/** The game view's picture: at most the width of the view less its padding and borders. */
export const STAGE_SIZES = '(max-width: 1024px) calc(100vw - 102px), calc(100vw - 214px)';
