// The background worker of the automatic flow: its own copy of the layout engine and flow code.
import { createFlowWorkerHandler, type FlowReply } from './protocol';

const scope = self as unknown as {
  postMessage(m: FlowReply): void;
  addEventListener(t: 'message', l: (e: { data: unknown }) => void): void;
};
const handle = createFlowWorkerHandler((reply) => scope.postMessage(reply));
scope.addEventListener('message', (event) => void handle(event.data));
