// The page's subscriptions to the host's events: made once when the page is
// first drawn, in the order of `eventNames`, and ended when it goes. Each
// event reaches the handler of the latest drawing.
import { useEffect, useEffectEvent } from 'react';
import { eventNames, subscribe, type EventName, type HostEvents } from '../commands';

export type HostEventHandlers = { [E in EventName]: (payload: HostEvents[E]) => void };

export function useHostEvents(handlers: HostEventHandlers) {
  const deliver = useEffectEvent(<E extends EventName>(event: E, payload: HostEvents[E]) => {
    handlers[event](payload);
  });

  useEffect(() => {
    let disposed = false;
    const unlisteners: Array<() => void> = [];
    for (const event of eventNames) {
      subscribe(event, (payload) => deliver(event, payload)).then(
        (unlisten) => {
          if (disposed) unlisten();
          else unlisteners.push(unlisten);
        },
        () => undefined,
      );
    }
    return () => {
      disposed = true;
      for (const unlisten of unlisteners) unlisten();
    };
  }, []);
}
