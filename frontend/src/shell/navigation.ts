// The views' names and pictures in the sidebar and the top bar.
import type { ViewKey } from '../types';

/** The sidebar's navigation entries, in order (settings has its own place at the foot). */
export const navItems: ReadonlyArray<readonly [ViewKey, string]> = [
  ['home', 'Home'],
  ['orvane', 'Voxhollow Orvane Edition'],
  ['news', 'News'],
];

export const viewTitles: Record<ViewKey, string> = {
  home: 'Home',
  orvane: 'Voxhollow Orvane Edition',
  news: 'News',
  profile: 'Profile',
  settings: 'Settings',
};

/** Each view's picture; the profile view has none. */
export const viewIcons: Partial<Record<ViewKey, string>> = {
  home: '/images/nav-home.png',
  orvane: '/images/nav-game.png',
  news: '/images/nav-news.png',
  settings: '/images/nav-settings.png',
};
