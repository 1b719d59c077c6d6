// A stand-in for the host behind the bridge module: answers commands from a
// table of handlers, records every call, and delivers events to listeners.
import { act } from '@testing-library/react';

type Handler = (args: Record<string, unknown>) => unknown;
type Listener = (payload: unknown) => void;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export class FakeHost {
  handlers: Record<string, Handler> = {};
  calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  listeners = new Map<string, Set<Listener>>();
  listenOrder: string[] = [];
  unlistened: string[] = [];

  reset() {
    this.handlers = {};
    this.calls = [];
    this.listeners = new Map();
    this.listenOrder = [];
    this.unlistened = [];
  }

  on(cmd: string, handler: Handler | unknown) {
    this.handlers[cmd] = typeof handler === 'function' ? (handler as Handler) : () => handler;
    return this;
  }

  fail(cmd: string, error: unknown) {
    this.handlers[cmd] = () => {
      throw error;
    };
    return this;
  }

  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  argsOf(cmd: string): Record<string, unknown> | undefined {
    return [...this.calls].reverse().find((c) => c.cmd === cmd)?.args;
  }

  invoke = async (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push({ cmd, args });
    const handler = this.handlers[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return await handler(args);
  };

  listen = async (event: string, handler: Listener): Promise<() => void> => {
    this.listenOrder.push(event);
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(handler);
    return () => {
      this.unlistened.push(event);
      this.listeners.get(event)?.delete(handler);
    };
  };

  convertFileSrc = (path: string): string => `fake-file://${path}`;

  emit(event: string, payload: unknown) {
    act(() => {
      for (const listener of this.listeners.get(event) ?? []) listener(payload);
    });
  }
}

export const host = new FakeHost();

export const bridgeModule = {
  invoke: (cmd: string, args?: Record<string, unknown>) => host.invoke(cmd, args),
  listen: (event: string, handler: Listener) => host.listen(event, handler),
  convertFileSrc: (path: string) => host.convertFileSrc(path),
};
