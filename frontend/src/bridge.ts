// The page's only way to reach the host. Each call is posted as one JSON text
// {id, cmd, args} (or {id, cmd, raw} for binary payloads); the host answers by
// calling window.__orvaneBridge.resolve(id, ok, value) and delivers events with
// window.__orvaneBridge.emit(event, payload). See docs/bridge-protocol.md.

type Pending = { resolve: (value: unknown) => void; reject: (error: unknown) => void };
type Handler = (payload: unknown) => void;

interface HostBridge {
  resolve(id: number, ok: boolean, value: unknown): void;
  emit(event: string, payload: unknown): void;
}

interface HostWindow {
  __orvaneBridge?: HostBridge;
  webkit?: { messageHandlers?: { orvane?: { postMessage(text: string): void } } };
  chrome?: { webview?: { postMessage(text: string): void } };
}

let nextId = 1;
let nextToken = 1;
const pending = new Map<number, Pending>();
const handlers = new Map<string, Map<number, Handler>>();

function hostWindow(): HostWindow | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as HostWindow);
}

function post(text: string): boolean {
  const w = hostWindow();
  const webkit = w?.webkit?.messageHandlers?.orvane;
  if (webkit) {
    webkit.postMessage(text);
    return true;
  }
  const webview = w?.chrome?.webview;
  if (webview) {
    webview.postMessage(text);
    return true;
  }
  return false;
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

const bridge: HostBridge = {
  resolve(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value ?? null);
    else call.reject(value);
  },
  emit(event, payload) {
    const listeners = handlers.get(event);
    if (!listeners) return;
    for (const handler of [...listeners.values()]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  },
};

{
  const w = hostWindow();
  if (w) w.__orvaneBridge = bridge;
}

/** Calls a host command by name; resolves with its answer, rejects with its error text. */
export function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> | Uint8Array | ArrayBuffer = {},
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const id = nextId++;
    let message: Record<string, unknown>;
    if (args instanceof Uint8Array) message = { id, cmd, raw: toBase64(args) };
    else if (args instanceof ArrayBuffer) message = { id, cmd, raw: toBase64(new Uint8Array(args)) };
    else message = { id, cmd, args };
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    let sent = false;
    try {
      sent = post(JSON.stringify(message));
    } catch (error) {
      pending.delete(id);
      reject(error);
      return;
    }
    if (!sent) {
      pending.delete(id);
      reject(`no host to answer command ${cmd}`);
    }
  });
}

/** Subscribes to a host event; resolves with a function that ends the subscription. */
export async function listen<T = unknown>(
  event: string,
  handler: (payload: T) => void,
): Promise<() => void> {
  // The handler is in place before the host is asked, so no event sent right
  // after the host's answer can be missed.
  const token = nextToken++;
  let listeners = handlers.get(event);
  if (!listeners) {
    listeners = new Map();
    handlers.set(event, listeners);
  }
  listeners.set(token, handler as Handler);
  let id: number;
  try {
    id = await invoke<number>('event.listen', { event });
  } catch (error) {
    handlers.get(event)?.delete(token);
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    handlers.get(event)?.delete(token);
    invoke('event.unlisten', { event, id }).catch(() => undefined);
  };
}

/**
 * Turns a local file path into an address the web view can ask the host for:
 * the path, percent-encoded whole, under the host's local-file scheme.
 */
export function convertFileSrc(filePath: string): string {
  return `orvane-file://localhost/${encodeURIComponent(filePath)}`;
}
