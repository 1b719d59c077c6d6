import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { call, callOrNull, eventNames, subscribe } from '../../src/commands';
import { host } from './fakeHost';
import { actionState } from './fixtures';

vi.mock('../../src/bridge', async () => (await import('./fakeHost')).bridgeModule);

beforeEach(() => host.reset());
afterEach(() => vi.restoreAllMocks());

describe('the command map', () => {
  it('sends a command without arguments an empty object, any other its arguments', async () => {
    host.on('get_primary_action_state', actionState()).on('set_active_profile', null);
    expect(await call('get_primary_action_state')).toEqual(actionState());
    expect(await call('set_active_profile', { profileId: 'p-1' })).toBeNull();
    expect(host.calls).toEqual([
      { cmd: 'get_primary_action_state', args: {} },
      { cmd: 'set_active_profile', args: { profileId: 'p-1' } },
    ]);
  });

  it('callOrNull answers null for a failure, call rejects with it', async () => {
    host.fail('uninstall_game', 'game is running');
    expect(await callOrNull('uninstall_game')).toBeNull();
    await expect(call('uninstall_game')).rejects.toBe('game is running');
  });

  it('subscribes to an event by its name and hands over its payload', async () => {
    const seen: unknown[] = [];
    const stop = await subscribe('game-state-changed', (payload) => seen.push(payload.status));
    host.emit('game-state-changed', { isPlaying: true, status: 'Game running' });
    stop();
    host.emit('game-state-changed', { isPlaying: false, status: 'Game exited with code 0' });
    expect(seen).toEqual(['Game running']);
    expect(eventNames).toEqual(['download-progress', 'game-state-changed', 'launcher-update-progress']);
  });

  it('refuses, when the page is type-checked, a name or arguments the map does not hold', () => {
    const unsent = () => {
      // @ts-expect-error: no such command
      void call('no_such_command');
      // @ts-expect-error: its arguments are missing
      void call('delete_profile');
      // @ts-expect-error: an argument of the wrong type
      void call('delete_profile', { profileId: 7 });
      // @ts-expect-error: arguments for a command that takes none
      void call('uninstall_game', { force: true });
      // @ts-expect-error: no such event
      void subscribe('no-such-event', () => undefined);
    };
    expect(typeof unsent).toBe('function');
  });
});
