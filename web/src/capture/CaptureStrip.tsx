// The capture list as a React hook, for every view that shows or follows it (the file strip
// draws the thumbnails, the gauge and the undo notice). Also loads the capture styles.
import { useStore } from "../shell/useStore";
import { captureListState, subscribeCaptureList } from "./captureList";
import "./capture.css";

export function useCaptureList() {
  return useStore(subscribeCaptureList, captureListState);
}
