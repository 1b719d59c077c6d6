import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { host } from './fakeHost';
import { actionState, bootstrap, newsItem } from './fixtures';
import { goTo, renderPage, statusText } from './helpers';

vi.mock('../../src/bridge', async () => (await import('./fakeHost')).bridgeModule);

beforeEach(() => host.reset());
afterEach(() => cleanup());

describe('start-up sequence', () => {
  it('fills the page from the bootstrap answer, then asks the action state and news', async () => {
    host
      .on('get_bootstrap_data', bootstrap())
      .on('get_primary_action_state', actionState({ latestVersion: 'n7', updateAvailable: true }))
      .on('refresh_news_mock', [newsItem(2), newsItem(3)]);
    await renderPage();

    expect(host.commands()).toEqual(['get_bootstrap_data', 'get_primary_action_state', 'refresh_news_mock']);
    expect(document.querySelector('.vx-profile-name')?.textContent).toBe('Alex');
    // its blob: avatar is not kept, so the sidebar shows no picture
    expect(document.querySelector('.vx-profile-avatar-img')).toBeNull();
    expect(statusText()).toBe('Status: Game installed');
    expect(document.querySelector('.vx-release-value')?.textContent).toBe('n7');
    expect(document.querySelector('.vx-update-badge')?.textContent).toBe('Update Available');
    // the silent refresh replaced the stored news without a status text
    expect([...document.querySelectorAll('.vx-home-card h3')].map((h) => h.textContent)).toEqual([
      'Update number 2',
      'Update number 3',
    ]);

    await goTo('Settings');
    expect((document.querySelectorAll('.vx-checkbox input')[0] as HTMLInputElement).checked).toBe(false);
    expect((document.querySelectorAll('.vx-checkbox input')[1] as HTMLInputElement).checked).toBe(true);
    expect((document.querySelector('textarea') as HTMLTextAreaElement).value).toBe('D:/A\nE:/B');
    expect(document.querySelector<HTMLInputElement>('input[placeholder="C:/VoxhollowConsoles/.voxhollow"]')!.value).toBe(
      'D:/Games/vox',
    );

    await goTo('Profile');
    // an avatar that is a blob: address is not kept
    expect(document.querySelectorAll('.space-y-2 img')).toHaveLength(0);
    expect(document.querySelector('.border-vx-green')?.textContent).toContain('Alex');
  });

  it('keeps the placeholders when the bootstrap call fails, and still subscribes', async () => {
    host.fail('get_bootstrap_data', 'failed to lock store: poisoned lock: another task failed inside');
    await renderPage();
    expect(host.commands()).toEqual(['get_bootstrap_data']);
    expect(host.listenOrder).toEqual(['download-progress', 'game-state-changed', 'launcher-update-progress']);
    expect(document.querySelector('.vx-profile-name')?.textContent).toBe('Tobrin');
    expect(statusText()).toBe('Status: Ready to launch');
    expect(document.querySelector('.vx-release-value')?.textContent).toBe('nightly');
  });

  it('an empty status, profile list and news answer keep the defaults', async () => {
    host.on('get_bootstrap_data', {
      data: { profiles: [], settings: bootstrap().data!.settings, news: [], launcher: { status: '' } },
    });
    await renderPage();
    expect(statusText()).toBe('Status: Ready to launch');
    expect(document.querySelector('.vx-profile-name')?.textContent).toBe('Tobrin');
  });

  it('runs the automatic launcher update once when the stored setting is on', async () => {
    host
      .on('get_bootstrap_data', bootstrap({ autoUpdate: true }))
      .on('get_primary_action_state', actionState())
      .on('refresh_news_mock', [])
      .on('check_launcher_update', { available: true, currentVersion: '1.0.3', version: '1.1.0', notes: null })
      .on('install_launcher_update', { updated: false, status: 'Launcher is already up to date' });
    await renderPage();
    expect(host.commands()).toEqual([
      'get_bootstrap_data',
      'get_primary_action_state',
      'refresh_news_mock',
      'check_launcher_update',
      'install_launcher_update',
    ]);
    expect(statusText()).toBe('Status: Launcher is already up to date');
    // the update that did not install is no longer offered
    await goTo('Settings');
    expect(document.body.textContent).toContain('No pending launcher update detected.');
  });

  it('a silent launcher check that finds nothing shows nothing', async () => {
    host
      .on('get_bootstrap_data', bootstrap({ autoUpdate: true }))
      .on('get_primary_action_state', actionState())
      .fail('refresh_news_mock', 'offline')
      .on('check_launcher_update', { available: false, currentVersion: '1.0.3', version: null, notes: null });
    await renderPage();
    expect(host.commands()).not.toContain('install_launcher_update');
    expect(statusText()).toBe('Status: Game installed');
  });

  it('ends its subscriptions when the page goes', async () => {
    host.on('get_bootstrap_data', null);
    const view = await renderPage();
    view.unmount();
    expect(host.unlistened.sort()).toEqual(['download-progress', 'game-state-changed', 'launcher-update-progress']);
  });
});
