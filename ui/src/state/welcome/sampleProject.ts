// The sample project: the native side builds it afresh in the data folder; its photos are then
// scanned into the library with the usual progress and the project opens like any other.
import { invoke } from '../../bridge';
import { scanFolder } from '../library/importFlow';
import { openByPath } from '../project/projectFlows';

export async function openSampleProject(): Promise<boolean> {
  const info = await invoke('get_sample_project');
  await scanFolder(info.folderPath);
  return openByPath(info.projectPath);
}
