// Every host command the page calls and every host event it hears, typed
// once: a command's arguments and answer, an event's payload. `call` is the
// page's one way to a command and `subscribe` its one way to an event, both
// over the bridge (bridge.ts); names and records are the host's
// (docs/bridge-protocol.md, types.ts).
import { invoke, listen } from './bridge';
import type {
  BootstrapData,
  CreateProfileInput,
  DownloadProgressPayload,
  ExportWorldsResult,
  GameStatePayload,
  LaunchRequest,
  LaunchResult,
  LauncherUpdateCheck,
  LauncherUpdateProgressPayload,
  LauncherUpdateResult,
  NewsItem,
  NightlyDownloadResult,
  PrimaryActionState,
  Profile,
  SettingsPatch,
  UpdateProfileInput,
} from './types';

/** The arguments of a command that takes none. */
type NoArgs = Record<never, never>;

/** The commands the page calls: the named arguments each takes and what it answers (null: nothing). */
export interface Commands {
  get_bootstrap_data: { args: NoArgs; answer: BootstrapData };
  get_primary_action_state: { args: NoArgs; answer: PrimaryActionState };
  check_for_updates: { args: NoArgs; answer: PrimaryActionState };
  check_launcher_update: { args: NoArgs; answer: LauncherUpdateCheck };
  install_launcher_update: { args: NoArgs; answer: LauncherUpdateResult };
  create_profile: { args: { input: CreateProfileInput }; answer: Profile };
  update_profile: { args: { input: UpdateProfileInput }; answer: Profile };
  delete_profile: { args: { profileId: string }; answer: null };
  set_active_profile: { args: { profileId: string }; answer: null };
  update_settings: { args: { patch: SettingsPatch }; answer: null };
  export_worlds: { args: { destinationPath: string | null }; answer: ExportWorldsResult };
  refresh_news_mock: { args: NoArgs; answer: NewsItem[] };
  download_nightly_release: { args: NoArgs; answer: NightlyDownloadResult };
  launch_game_mock: { args: { req: LaunchRequest }; answer: LaunchResult };
  terminate_game_instance: { args: NoArgs; answer: LaunchResult };
  uninstall_game: { args: NoArgs; answer: LaunchResult };
  'dialog.open': {
    args: { directory: boolean; multiple: boolean; title: string };
    answer: string | string[] | null;
  };
  'dialog.confirm': {
    args: { message: string; title: string; kind: string; okLabel: string; cancelLabel: string };
    answer: boolean;
  };
}

export type CommandName = keyof Commands;
export type Answer<K extends CommandName> = Commands[K]['answer'];
/** What a call passes after the name: nothing for a command without arguments, else its arguments. */
type CallArgs<K extends CommandName> = [keyof Commands[K]['args']] extends [never] ? [] : [args: Commands[K]['args']];

/** Calls a command; resolves with its answer, rejects with its failure (a program command's error text). */
export function call<K extends CommandName>(cmd: K, ...args: CallArgs<K>): Promise<Answer<K>> {
  return invoke<Answer<K>>(cmd, (args[0] ?? {}) as Record<string, unknown>);
}

/** Calls a command; answers its answer, or null when the call fails (the failure is dropped). */
export async function callOrNull<K extends CommandName>(cmd: K, ...args: CallArgs<K>): Promise<Answer<K> | null> {
  try {
    const answer = await call(cmd, ...args);
    return answer ?? null;
  } catch {
    return null;
  }
}

/** The events the host sends the page, with their payloads. */
export interface HostEvents {
  'download-progress': DownloadProgressPayload;
  'game-state-changed': GameStatePayload;
  'launcher-update-progress': LauncherUpdateProgressPayload;
}

export type EventName = keyof HostEvents;

/** The events in the order the page subscribes to them. */
export const eventNames: readonly EventName[] = ['download-progress', 'game-state-changed', 'launcher-update-progress'];

/** Subscribes to a host event; resolves with a function that ends the subscription. */
export function subscribe<E extends EventName>(event: E, handler: (payload: HostEvents[E]) => void): Promise<() => void> {
  return listen<HostEvents[E]>(event, handler);
}
