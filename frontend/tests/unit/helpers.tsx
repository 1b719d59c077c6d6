import { act, fireEvent, render, screen } from '@testing-library/react';
import { LauncherPage } from '../../src/LauncherPage';

/** Lets every pending promise chain run to its next timer or host call. */
export async function flush() {
  await act(async () => {
    for (let i = 0; i < 60; i++) await Promise.resolve();
  });
}

export async function renderPage() {
  const view = render(<LauncherPage />);
  await flush();
  return view;
}

export function statusText(): string {
  return document.querySelector('.vx-status-text')?.textContent ?? '';
}

export async function click(element: Element) {
  fireEvent.click(element);
  await flush();
}

export async function goTo(label: 'Home' | 'Voxhollow Orvane Edition' | 'News' | 'Settings' | 'Profile') {
  if (label === 'Profile') await click(document.querySelector('.vx-profile')!);
  else {
    const item = [...document.querySelectorAll('.vx-nav-item')].find((b) => b.textContent === label)!;
    await click(item);
  }
}

export function primaryButton(): HTMLButtonElement {
  return document.querySelector('.vx-play-button') as HTMLButtonElement;
}

export function byText(text: string): HTMLElement {
  return screen.getByText(text);
}
