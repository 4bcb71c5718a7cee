// What the files of the code chunks share among themselves: each part's reset,
// run by GameDataCode_Free.
#pragma once

void Strings_Reset();
void VARI_Reset();
void Code_Reset();
void GameEnd_Reset();
