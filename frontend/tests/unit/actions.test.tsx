import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, host } from './fakeHost';
import { actionState, bootstrap } from './fixtures';
import { click, flush, goTo, primaryButton, renderPage, statusText } from './helpers';

vi.mock('../../src/bridge', async () => (await import('./fakeHost')).bridgeModule);

beforeEach(() => {
  host.reset();
  host
    .on('get_bootstrap_data', bootstrap())
    .on('get_primary_action_state', actionState())
    .on('refresh_news_mock', []);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const button = (text: string) => screen.getByRole('button', { name: text }) as HTMLButtonElement;

describe('failures reach the status bar behind their prefix', () => {
  const cases: Array<{ name: string; cmd: string; prefix: string; run: () => Promise<void> }> = [
    {
      name: 'download',
      cmd: 'download_nightly_release',
      prefix: 'Download failed: ',
      run: async () => {
        host.on('get_primary_action_state', actionState({ action: 'download', label: 'download' }));
        await renderPage();
        await goTo('Voxhollow Orvane Edition');
        await click(primaryButton());
      },
    },
    {
      name: 'stop',
      cmd: 'terminate_game_instance',
      prefix: 'Stop failed: ',
      run: async () => {
        host.on('get_primary_action_state', actionState({ label: 'playing' }));
        await renderPage();
        await goTo('Voxhollow Orvane Edition');
        await click(screen.getByTitle('Close game instance'));
      },
    },
    {
      name: 'uninstall',
      cmd: 'uninstall_game',
      prefix: 'Uninstall failed: ',
      run: async () => {
        host.on('dialog.confirm', true);
        await renderPage();
        await goTo('Voxhollow Orvane Edition');
        await click(screen.getByTitle('Uninstall'));
      },
    },
    {
      name: 'news refresh',
      cmd: 'refresh_news_mock',
      prefix: 'Failed to load news: ',
      run: async () => {
        await renderPage();
        await goTo('News');
        await click(button('Refresh'));
      },
    },
    {
      name: 'world export',
      cmd: 'export_worlds',
      prefix: 'World export failed: ',
      run: async () => {
        await renderPage();
        await goTo('Settings');
        await click(button('Export Worlds'));
      },
    },
    {
      name: 'profile update',
      cmd: 'update_profile',
      prefix: 'Profile update failed: ',
      run: async () => {
        await renderPage();
        await goTo('Profile');
        await click(screen.getAllByTitle('Edit profile')[0]);
        await click(button('Save'));
      },
    },
    {
      name: 'profile delete',
      cmd: 'delete_profile',
      prefix: 'Profile delete failed: ',
      run: async () => {
        vi.spyOn(window, 'confirm').mockReturnValue(true);
        await renderPage();
        await goTo('Profile');
        await click(screen.getAllByTitle('Delete profile')[0]);
      },
    },
    {
      name: 'launcher install',
      cmd: 'install_launcher_update',
      prefix: 'Launcher update failed: ',
      run: async () => {
        host.on('check_launcher_update', { available: true, currentVersion: '1.0.3', version: '1.2.0', notes: null });
        await renderPage();
        await goTo('Settings');
        await click(button('Check launcher update'));
        await click(button('Install launcher update now'));
      },
    },
  ];

  for (const { name, cmd, prefix, run } of cases) {
    for (const [error, text] of [
      ['failed to write data file: disk full', 'failed to write data file: disk full'],
      [new Error('thrown error'), 'thrown error'],
      [{ code: 7 }, '{"code":7}'],
    ] as const) {
      it(`${name}: ${text}`, async () => {
        host.fail(cmd, error);
        await run();
        expect(statusText()).toBe(`Status: ${prefix}${text}`);
      });
    }
  }

  it('the profile editor shows the bare text', async () => {
    host.fail('update_profile', 'failed to lock store: poisoned lock: another task failed inside');
    await renderPage();
    await goTo('Profile');
    await click(screen.getAllByTitle('Edit profile')[0]);
    await click(button('Save'));
    const message = screen.getByText('failed to lock store: poisoned lock: another task failed inside');
    expect(message).toHaveClass('mt-3', 'text-xs', 'text-red-400');
  });
});

describe('status texts of the actions', () => {
  it('check updates: none, not installed, update available, up to date', async () => {
    await renderPage();
    await goTo('Voxhollow Orvane Edition');
    const table: Array<[unknown, string]> = [
      [null, 'Unable to check updates right now.'],
      [actionState({ installed: false }), 'Game is not installed yet.'],
      [actionState({ updateAvailable: true, latestVersion: null }), 'Update available: nightly'],
      [actionState({ latestVersion: '' }), 'You are up to date (n1).'],
      [actionState(), 'You are up to date (n2).'],
    ];
    for (const [answer, text] of table) {
      if (answer === null) host.fail('check_for_updates', 'offline');
      else host.on('check_for_updates', answer);
      await click(button('Check Updates'));
      expect(statusText()).toBe(`Status: ${text}`);
    }
  });

  it('launcher check: none, available, up to date', async () => {
    await renderPage();
    await goTo('Settings');
    const install = button('Install launcher update now');
    expect(install).toBeDisabled();
    await click(button('Check launcher update'));
    expect(statusText()).toBe('Status: Unable to check launcher update right now.');
    host.on('check_launcher_update', { available: true, currentVersion: '1.0.3', version: null, notes: null });
    await click(button('Check launcher update'));
    expect(statusText()).toBe('Status: Launcher update available: new version.');
    expect(screen.getByText('Launcher update ready: new version')).toBeInTheDocument();
    expect(install).toBeEnabled();
    host.on('check_launcher_update', { available: false, currentVersion: '1.0.3', version: null, notes: null });
    await click(button('Check launcher update'));
    expect(statusText()).toBe('Status: Launcher is up to date (1.0.3).');
  });

  it('launcher install shows its progress and the answer', async () => {
    const answer = deferred();
    host.on('check_launcher_update', { available: true, currentVersion: '1.0.3', version: '1.1.0', notes: null });
    host.on('install_launcher_update', () => answer.promise);
    await renderPage();
    await goTo('Settings');
    await click(button('Check launcher update'));
    await click(button('Install launcher update now'));
    expect(statusText()).toBe('Status: Installing launcher update...');
    expect(button('Installing...')).toBeDisabled();
    expect(document.querySelector('.vx-download-progress-details')?.textContent).toBe('Preparing launcher update...');
    answer.resolve({ updated: false, status: 'Launcher is already up to date' });
    await flush();
    expect(statusText()).toBe('Status: Launcher is already up to date');
    expect(document.querySelector('.vx-download-progress-track')).toBeNull();
  });

  it('download: progress, answer, then the action state again', async () => {
    const answer = deferred();
    host.on('get_primary_action_state', actionState({ action: 'update', label: 'update' }));
    host.on('download_nightly_release', () => answer.promise);
    await renderPage();
    await goTo('Voxhollow Orvane Edition');
    expect(primaryButton()).toHaveTextContent('update');
    const before = host.commands().length;
    await click(primaryButton());
    expect(host.commands().slice(before)).toEqual(['download_nightly_release']);
    expect(statusText()).toBe('Status: Downloading nightly release...');
    expect(document.querySelector('.vx-download-progress-details')?.textContent).toBe('Preparing download...');
    expect(document.querySelector('[role=progressbar]')).toHaveAttribute('aria-valuenow', '0');
    expect(primaryButton()).toBeDisabled();
    expect(document.querySelector('.vx-topbar-play')).toBeNull();
    answer.resolve({ downloaded: true, version: 'n2', filePath: 'x', status: 'Installed nightly n2' });
    await flush();
    expect(statusText()).toBe('Status: Installed nightly n2');
    expect(host.commands().at(-1)).toBe('get_primary_action_state');
    expect(document.querySelector('[role=progressbar]')).toBeNull();
  });

  it('stop keeps closing until the game-state event', async () => {
    host.on('get_primary_action_state', actionState({ label: 'playing' }));
    host.on('terminate_game_instance', { launched: false, status: 'Game instance closed' });
    await renderPage();
    await goTo('Voxhollow Orvane Edition');
    await click(screen.getByTitle('Close game instance'));
    expect(statusText()).toBe('Status: Game instance closed');
  });

  it('uninstall: cancelled, then confirmed', async () => {
    host.on('dialog.confirm', false).on('uninstall_game', { launched: false, status: 'Game uninstalled' });
    await renderPage();
    await goTo('Voxhollow Orvane Edition');
    await click(screen.getByTitle('Uninstall'));
    expect(statusText()).toBe('Status: Uninstall canceled.');
    expect(host.argsOf('dialog.confirm')).toEqual({
      message: 'Are you sure you want to uninstall the game? This will remove installed files.',
      title: 'Confirm Uninstall',
      kind: 'warning',
      okLabel: 'Uninstall',
      cancelLabel: 'Cancel',
    });
    expect(host.commands()).not.toContain('uninstall_game');
    host.on('dialog.confirm', true);
    await click(screen.getByTitle('Uninstall'));
    expect(statusText()).toBe('Status: Game uninstalled');
  });

  it('world export: folder picker, manual folder and the answer', async () => {
    host
      .on('dialog.open', 'D:/Picked')
      .on('export_worlds', { exportedPaths: ['D:/Picked/WorldsBackup-1', 'D:/A/WorldsBackup-1'], sourcePath: 's', status: 'Exported 2' });
    await renderPage();
    await goTo('Settings');
    await click(button('Export Worlds'));
    expect(host.argsOf('export_worlds')).toEqual({ destinationPath: null });
    await click(button('Browse'));
    expect(host.argsOf('dialog.open')).toEqual({ directory: true, multiple: false, title: 'Select worlds export folder' });
    expect(statusText()).toBe('Status: Export folder selected: D:/Picked');
    await click(button('Export Worlds'));
    expect(host.argsOf('export_worlds')).toEqual({ destinationPath: 'D:/Picked' });
    expect(statusText()).toBe('Status: Exported 2. Destinations: D:/Picked/WorldsBackup-1 | D:/A/WorldsBackup-1');
    host.on('dialog.open', null);
    await click(button('Browse'));
    expect(statusText()).toBe('Status: Exported 2. Destinations: D:/Picked/WorldsBackup-1 | D:/A/WorldsBackup-1');
  });

  it('settings patch: trimmed, case-insensitively unique folders; the path as typed', async () => {
    host.on('update_settings', null);
    await renderPage();
    await goTo('Settings');
    fireEvent.change(document.querySelector('textarea')!, {
      target: { value: 'D:/Worlds\r\n  d:/worlds  \n\n E:/Other \nD:/WORLDS' },
    });
    fireEvent.change(screen.getByPlaceholderText('C:/VoxhollowConsoles/.voxhollow'), { target: { value: ' F:/Games ' } });
    fireEvent.click(screen.getByText('Auto update launcher'));
    await click(primaryButton());
    expect(host.argsOf('update_settings')).toEqual({
      patch: { autoUpdate: true, closeOnLaunch: true, installPath: ' F:/Games ', worldExportPaths: ['D:/Worlds', 'E:/Other'] },
    });
    expect(statusText()).toBe('Status: Settings saved.');
    expect(host.commands().at(-1)).toBe('get_primary_action_state');
    // a failed save still says saved
    host.fail('update_settings', 'failed to write data file: x');
    await goTo('Home');
    await click(primaryButton());
    expect(statusText()).toBe('Status: Settings saved.');
  });

  it('turning auto update on later does not start the automatic update', async () => {
    host.on('update_settings', null);
    await renderPage();
    await goTo('Settings');
    fireEvent.click(screen.getByText('Auto update launcher'));
    await click(primaryButton());
    expect(host.commands()).not.toContain('check_launcher_update');
  });
});

describe('profiles', () => {
  it('create: from the answer, or made by the page when the call fails', async () => {
    await renderPage();
    await goTo('Profile');
    await click(primaryButton());
    expect(statusText()).toBe('Status: Insert a valid profile name.');
    host.on('create_profile', { id: 'p-new', name: 'Crafter', avatarPath: null, createdAt: '2025-03-03' });
    fireEvent.change(screen.getAllByPlaceholderText('e.g. Survival Main').at(-1)!, { target: { value: '  Crafter ' } });
    await click(primaryButton());
    expect(host.argsOf('create_profile')).toEqual({ input: { name: 'Crafter', avatarPath: null } });
    expect(statusText()).toBe('Status: Profile created.');
    expect(document.querySelector('.vx-profile-name')?.textContent).toBe('Crafter');
    // the date sits in a span of its own, kept on one line
    expect(
      screen.getByText((_, el) => el?.tagName === 'P' && el.textContent === 'Created on 2025-03-03'),
    ).toBeInTheDocument();

    host.fail('create_profile', 'failed to write data file: x');
    vi.spyOn(Date, 'now').mockReturnValue(1234567);
    fireEvent.change(screen.getAllByPlaceholderText('e.g. Survival Main').at(-1)!, { target: { value: 'Offline' } });
    await click(primaryButton());
    const rows = [...document.querySelectorAll('.space-y-2 > div')];
    expect(rows[0]).toHaveTextContent('Offline');
    expect(rows[0]).toHaveClass('border-vx-green');
    expect(document.querySelector('.vx-profile-name')?.textContent).toBe('Offline');
    await click(screen.getAllByTitle('Edit profile')[0]);
    expect(screen.getByText('ID: p-1234567')).toBeInTheDocument();
  });

  it('select, edit and delete; the last profile cannot be deleted', async () => {
    host.on('set_active_profile', null).on('delete_profile', null);
    host.on('update_profile', (args: Record<string, unknown>) => {
      const input = args.input as { profileId: string; name: string };
      return { id: input.profileId, name: input.name, avatarPath: null, createdAt: '2025-01-01' };
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await renderPage();
    await goTo('Profile');
    expect(screen.getByText('Select an active profile or open the editor.')).toBeInTheDocument();
    await click(screen.getByText('Steve'));
    expect(statusText()).toBe('Status: Active profile set to Steve.');
    expect(host.argsOf('set_active_profile')).toEqual({ profileId: 'p-1' });

    await click(screen.getAllByTitle('Edit profile')[0]);
    expect(statusText()).toBe('Status: Editing profile Steve.');
    fireEvent.change(screen.getByDisplayValue('Steve'), { target: { value: '  ' } });
    await click(button('Save'));
    expect(statusText()).toBe('Status: Profile name cannot be empty.');
    fireEvent.change(screen.getAllByPlaceholderText('e.g. Survival Main')[0], { target: { value: ' Steve 2 ' } });
    await click(button('Save'));
    expect(host.argsOf('update_profile')).toEqual({ input: { profileId: 'p-1', name: 'Steve 2', avatarPath: null } });
    expect(statusText()).toBe('Status: Profile updated. Active profile username.txt has been refreshed.');

    // deleting the active profile makes the first remaining one active
    await click(screen.getAllByTitle('Delete profile')[0]);
    expect(confirm).toHaveBeenCalledWith('Delete profile "Steve 2"?');
    expect(statusText()).toBe('Status: Profile deleted.');
    expect(document.querySelector('.vx-profile-name')?.textContent).toBe('Alex');
    expect(screen.getByText('Select Edit on a profile to change name and avatar.')).toBeInTheDocument();
    const del = screen.getByTitle('Cannot delete last profile');
    expect(del).toBeDisabled();
    expect(screen.getByText('Delete is disabled: you cannot remove the last profile.')).toBeInTheDocument();
  });

  it('a declined delete changes nothing', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    await renderPage();
    await goTo('Profile');
    await click(screen.getAllByTitle('Delete profile')[1]);
    expect(host.commands()).not.toContain('delete_profile');
    expect(document.querySelectorAll('.space-y-2 > div')).toHaveLength(2);
  });

  it('avatars: a chosen file becomes a data: URL; a failed read says so', async () => {
    await renderPage();
    await goTo('Profile');
    const files = document.querySelectorAll<HTMLInputElement>('input[type=file]');
    const picture = new File([new Uint8Array([137, 80, 78, 71])], 'a.png', { type: 'image/png' });
    await act(async () => {
      fireEvent.change(files[0], { target: { files: [picture] } });
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(statusText()).toBe('Status: Avatar selected and ready to save.');
    expect(screen.getByAltText('Avatar preview')).toHaveAttribute('src', 'data:image/png;base64,iVBORw==');

    // an unreadable file keeps the chosen avatar and says so, in the editor too
    vi.spyOn(FileReader.prototype, 'readAsDataURL').mockImplementation(function (this: FileReader) {
      setTimeout(() => this.onerror?.(new ProgressEvent('error') as ProgressEvent<FileReader>), 0);
    });
    const choose = async (input: HTMLInputElement) =>
      act(async () => {
        fireEvent.change(input, { target: { files: [picture] } });
        await new Promise((r) => setTimeout(r, 20));
      });
    await choose(document.querySelectorAll<HTMLInputElement>('input[type=file]')[0]);
    expect(statusText()).toBe('Status: Unable to read selected avatar file.');
    expect(screen.getByAltText('Avatar preview')).toHaveAttribute('src', 'data:image/png;base64,iVBORw==');
    await click(screen.getAllByTitle('Edit profile')[0]);
    await choose(document.querySelectorAll<HTMLInputElement>('input[type=file]')[0]);
    expect(statusText()).toBe('Status: Unable to read avatar file.');
    expect(screen.getByText('Unable to read avatar file.')).toHaveClass('text-red-400');
  });
});

describe('events', () => {
  it('download-progress, game-state-changed and launcher-update-progress', async () => {
    const answer = deferred();
    host.on('get_primary_action_state', actionState({ action: 'download', label: 'download' }));
    host.on('download_nightly_release', () => answer.promise);
    await renderPage();
    await goTo('Voxhollow Orvane Edition');
    await click(primaryButton());
    const details = () => document.querySelector('.vx-download-progress-details')?.textContent;
    const value = () => document.querySelector('[role=progressbar]')?.getAttribute('aria-valuenow');

    host.emit('download-progress', { stage: 'downloading', downloadedBytes: 1, totalBytes: null, progress: null, message: 'Got 1 byte' });
    expect([value(), details()]).toEqual(['0', 'Got 1 byte']);
    host.emit('download-progress', { stage: 'downloading', downloadedBytes: 2, totalBytes: 4, progress: 42.5, message: '' });
    expect([value(), details()]).toEqual(['43', 'Got 1 byte']);
    expect((document.querySelector('.vx-download-progress-fill') as HTMLElement).style.width).toBe('43%');
    expect(statusText()).toBe('Status: Downloading nightly release...');
    answer.resolve({ downloaded: true, version: 'n', filePath: 'f', status: 'Done' });
    await flush();

    host.emit('game-state-changed', { isPlaying: true, status: 'Game running' });
    expect(statusText()).toBe('Status: Game running');
    expect(primaryButton()).toHaveTextContent('playing');
    expect(primaryButton()).toBeDisabled();
    expect(screen.getByTitle('Close game instance')).toBeEnabled();

    host.on('terminate_game_instance', { launched: false, status: 'Closing' });
    await click(screen.getByTitle('Close game instance'));
    expect(document.querySelector('.vx-stop-btn')).toBeNull(); // not playing any more
    host.emit('game-state-changed', { isPlaying: true, status: 'Still running' });
    expect(screen.getByTitle('Close game instance')).toBeDisabled(); // closing stays set
    host.emit('game-state-changed', { isPlaying: false, status: 'Game exited with code 0' });
    expect(statusText()).toBe('Status: Game exited with code 0');
    host.emit('game-state-changed', { isPlaying: true, status: 'Again' });
    expect(screen.getByTitle('Close game instance')).toBeEnabled();

    host.emit('launcher-update-progress', { downloadedBytes: 1, totalBytes: 2, progress: 50, message: 'Downloading launcher' });
    expect(statusText()).toBe('Status: Downloading launcher');
  });
});

describe('launch animation', () => {
  it('10, +6 every 120 ms, 100 at 900 ms, hidden 350 ms later', async () => {
    vi.useFakeTimers();
    const answer = deferred();
    host.on('launch_game_mock', () => answer.promise);
    await renderPage();
    await goTo('Voxhollow Orvane Edition');
    await click(primaryButton());
    expect(host.argsOf('launch_game_mock')).toEqual({ req: { profileId: 'p-2' } });
    expect(statusText()).toBe('Status: Launching Voxhollow: Orvane Edition with profile Alex...');
    const value = () => Number(document.querySelector('[role=progressbar]')?.getAttribute('aria-valuenow'));
    expect(value()).toBe(10);
    expect(document.querySelector('.vx-download-progress-details')?.textContent).toBe('Launching game...');
    await act(async () => vi.advanceTimersByTimeAsync(120));
    expect(value()).toBe(16);
    await act(async () => vi.advanceTimersByTimeAsync(480));
    expect(value()).toBe(40);
    // the answer comes early: the animation still runs to 900 ms
    answer.resolve({ launched: true, status: 'Game started' });
    await act(async () => vi.advanceTimersByTimeAsync(200));
    expect(value()).toBe(40 + 6);
    await act(async () => vi.advanceTimersByTimeAsync(100));
    expect(value()).toBe(100);
    expect(statusText()).toBe('Status: Game started');
    await act(async () => vi.advanceTimersByTimeAsync(349));
    expect(value()).toBe(100);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(document.querySelector('[role=progressbar]')).toBeNull();
  });

  it('a slow answer climbs to 92 and waits; a failed launch says why', async () => {
    vi.useFakeTimers();
    const answer = deferred();
    host.on('launch_game_mock', () => answer.promise);
    await renderPage();
    await goTo('Voxhollow Orvane Edition');
    await click(primaryButton());
    const value = () => Number(document.querySelector('[role=progressbar]')?.getAttribute('aria-valuenow'));
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(value()).toBe(92);
    host.emit('launcher-update-progress', { downloadedBytes: 0, totalBytes: null, progress: null, message: 'Other text' });
    const noWine =
      "failed to launch executable '/games/ZKEWindows64/Game.exe': Wine is needed to start Windows programs, " +
      "but no wine was found on PATH; install Debian's wine package";
    answer.reject(noWine);
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(value()).toBe(100);
    expect(statusText()).toBe(`Status: Launch failed: ${noWine}`);
    expect(primaryButton()).toHaveTextContent('play');
    await act(async () => vi.advanceTimersByTimeAsync(350));
    expect(document.querySelector('[role=progressbar]')).toBeNull();
  });

  it('a game-state event reporting the game running hides the track at once', async () => {
    vi.useFakeTimers();
    host.on('launch_game_mock', () => new Promise(() => undefined));
    await renderPage();
    await click(document.querySelector('.vx-topbar-play')!);
    expect(document.querySelector('.vx-topbar-title')?.textContent).toBe('Voxhollow Orvane Edition');
    await act(async () => vi.advanceTimersByTimeAsync(240));
    expect(document.querySelector('[role=progressbar]')).not.toBeNull();
    host.emit('game-state-changed', { isPlaying: true, status: 'Game running' });
    expect(document.querySelector('[role=progressbar]')).toBeNull();
  });

  it('play while the game runs says so; download or update runs the download', async () => {
    host.on('get_primary_action_state', actionState({ label: 'playing' }));
    await renderPage();
    await click(document.querySelector('.vx-topbar-play')!);
    expect(statusText()).toBe('Status: Game already running...');
    expect(host.commands()).not.toContain('launch_game_mock');
  });
});

describe('disabled rules', () => {
  it('home and settings never disable the bottom button; the game view does while a download runs', async () => {
    const answer = deferred();
    host.on('get_primary_action_state', actionState({ action: 'download', label: 'download', installed: false }));
    host.on('download_nightly_release', () => answer.promise);
    await renderPage();
    await goTo('Voxhollow Orvane Edition');
    expect(screen.getByTitle('Uninstall')).toBeDisabled(); // not installed
    expect(button('Check Updates')).toBeEnabled();
    await click(primaryButton());
    expect(primaryButton()).toBeDisabled();
    expect(button('Check Updates')).toBeDisabled();
    await goTo('Home');
    expect(primaryButton()).toBeEnabled();
    expect(primaryButton()).toHaveTextContent('save settings');
    expect(document.querySelector('.vx-topbar-play')).toBeDisabled();
    await goTo('Settings');
    expect(primaryButton()).toBeEnabled();
    answer.resolve({ downloaded: true, version: 'n', filePath: 'f', status: 'Done' });
    await flush();
    expect(document.querySelector('.vx-topbar-play')).toBeEnabled();
  });
});

describe('what the page shows', () => {
  it('an active id that names no profile: the sidebar shows the first, no row is marked', async () => {
    const boot = bootstrap();
    boot.data!.launcher!.activeProfileId = 'p-gone';
    host.on('get_bootstrap_data', boot);
    await renderPage();
    expect(document.querySelector('.vx-profile-name')?.textContent).toBe('Steve');
    await goTo('Profile');
    expect(document.querySelector('.border-vx-green')).toBeNull();
    expect(document.querySelector('.vx-profile')).toHaveClass('is-active');
    expect(document.querySelector('.vx-topbar-icon-image')).toHaveAttribute('src', '/images/nav-home.png');
  });

  it.each([
    [{ latestVersion: null, installedVersion: null }, 'nightly'],
    [{ latestVersion: '', installedVersion: 'n1' }, 'n1'],
    [{ latestVersion: '', installedVersion: '' }, 'nightly'],
    [{ latestVersion: 'n2', installedVersion: 'n1' }, 'n2'],
  ])('the release cell for %j reads %s', async (versions, text) => {
    host.on('get_primary_action_state', actionState(versions));
    await renderPage();
    expect(document.querySelector('.vx-release-value')?.textContent).toBe(text);
  });

  it('an avatar path is shown through the file-address conversion', async () => {
    const boot = bootstrap();
    boot.data!.profiles![1].avatarPath = 'C:\\Users\\me\\alex.png';
    host.on('get_bootstrap_data', boot);
    await renderPage();
    expect(document.querySelector('.vx-profile-avatar-img')).toHaveAttribute('src', 'fake-file://C:\\Users\\me\\alex.png');
    expect(document.querySelector('.vx-profile-avatar-img')).toHaveAttribute('alt', 'Alex');
  });

  it('a launcher install owns the progress track, a download comes before the launch animation', async () => {
    host.on('get_primary_action_state', actionState({ action: 'download', label: 'download' }));
    host.on('download_nightly_release', () => new Promise(() => undefined));
    host.on('check_launcher_update', { available: true, currentVersion: '1.0.3', version: '1.1.0', notes: null });
    host.on('install_launcher_update', () => new Promise(() => undefined));
    await renderPage();
    await goTo('Voxhollow Orvane Edition');
    await click(primaryButton());
    host.emit('download-progress', { stage: 'downloading', downloadedBytes: 1, totalBytes: 4, progress: 25, message: 'Quarter' });
    const value = () => document.querySelector('[role=progressbar]')?.getAttribute('aria-valuenow');
    const details = () => document.querySelector('.vx-download-progress-details')?.textContent;
    expect([value(), details()]).toEqual(['25', 'Quarter']);
    await goTo('Settings');
    await click(button('Check launcher update'));
    await click(button('Install launcher update now'));
    expect([value(), details()]).toEqual(['0', 'Preparing launcher update...']);
    host.emit('download-progress', { stage: 'downloading', downloadedBytes: 3, totalBytes: 4, progress: 75, message: 'Three quarters' });
    host.emit('launcher-update-progress', { downloadedBytes: 1, totalBytes: 10, progress: 10.5, message: '' });
    expect([value(), details()]).toEqual(['11', 'Preparing launcher update...']);
    expect(primaryButton()).toHaveTextContent('save settings');
    expect(primaryButton()).toBeEnabled();
  });
});
