// The game's fixed asset indices. The compiled units name objects, sprites
// and sounds by index only, and the game-data builder places each asset at
// exactly these slots, so both take them from here.
#pragma once

#include "game/Map/ContributorTables.h"

#include <cstdint>

// Objects (27 slots, 0..26).
constexpr int32_t kObj_CTRL = 0;
constexpr int32_t kObj_obj_infobutton = 1;
constexpr int32_t kObj_obj_HTML5PAD = 2;
constexpr int32_t kObj_obj_arrowup = 3;
constexpr int32_t kObj_obj_arrow_abstract = 4;
constexpr int32_t kObj_obj_name = 5;
constexpr int32_t kObj_obj_OLDTVFilter_PresetBase = 6;
constexpr int32_t kObj_obj_arrowdown = 7;
constexpr int32_t kObj_obj_OLDTVFilter_BW = 8;
constexpr int32_t kObj_obj_shader = 9;
constexpr int32_t kObj_obj_arrowleft = 10;
// The filter preset the view mode 2 creates.
constexpr int32_t kObj_obj_OLDTVFilter_VHS = 11;
constexpr int32_t kObj_obj_OLDTVFilter_Composite = 12;
constexpr int32_t kObj_obj_OLDTVFilter_RGB = 13;
constexpr int32_t kObj_obj_map = 14;
constexpr int32_t kObj_obj_OLDTVFilter_SVideo = 15;
constexpr int32_t kObj_obj_dungeon = 16;
constexpr int32_t kObj_obj_artistData = 17;
constexpr int32_t kObj_obj_title = 18;
constexpr int32_t kObj_obj_OLDTVFilter_Scanline_Only = 19;
constexpr int32_t kObj_obj_OLDTVFilter_Tube_Only = 20;
constexpr int32_t kObj_obj_fullscreen = 21;
constexpr int32_t kObj_obj_audiobutton = 22;
constexpr int32_t kObj_obj_entryButton = 23;
constexpr int32_t kObj_obj_arrowright = 24;
constexpr int32_t kObj_obj_mapchange = 25;
constexpr int32_t kObj_obj_OLDTVFilter_Logo = 26;
constexpr int32_t kObjectCount = 27;

// Sprites (36 slots, 0..35; 25, 27, 30, 31 and 33 are empty).
constexpr int32_t kSpr_scanline = 0;
constexpr int32_t kSpr_map_original_2 = 1;
constexpr int32_t kSpr_title = 2;
constexpr int32_t kSpr_namebox = 3;
constexpr int32_t kSpr_btn_fullscreen = 4;
constexpr int32_t kSpr_btn_filter = 5;
constexpr int32_t kSpr_btn_info = 6;
constexpr int32_t kSpr_btn_mapchange = 7;
constexpr int32_t kSpr_map_artist_1 = 8;
constexpr int32_t kSpr_btn_entry = 9;
constexpr int32_t kSpr_arrow = 10;
constexpr int32_t kSpr_boss1 = 11;
constexpr int32_t kSpr_boss2 = 12;
constexpr int32_t kSpr_boss3 = 13;
constexpr int32_t kSpr_boss4 = 14;
constexpr int32_t kSpr_map_original_1 = 15;
constexpr int32_t kSpr_btn_music_on = 16;
constexpr int32_t kSpr_boss5 = 17;
constexpr int32_t kSpr_boss6 = 18;
constexpr int32_t kSpr_map_artist_2 = 19;
constexpr int32_t kSpr_chromatic = 20;
constexpr int32_t kSpr_boss7 = 21;
constexpr int32_t kSpr_boss8 = 22;
constexpr int32_t kSpr_map_original_3 = 23;
constexpr int32_t kSpr_boss9 = 24;
constexpr int32_t kSpr_overlay = 26;
constexpr int32_t kSpr_map_artist_3 = 28;
constexpr int32_t kSpr_tubemask = 29;
constexpr int32_t kSpr_static = 32;
constexpr int32_t kSpr_noise = 34;
constexpr int32_t kSpr_btn_music_off = 35;
constexpr int32_t kSpriteSlotCount = 36;

// Boss-room pictures of dungeons 1..9 (looked up by name "spr_boss<n>" at
// run time; the slots are the data's).
constexpr int32_t kSpr_boss[kDungeonCount] = {kSpr_boss1, kSpr_boss2, kSpr_boss3, kSpr_boss4, kSpr_boss5,
                                              kSpr_boss6, kSpr_boss7, kSpr_boss8, kSpr_boss9};

// Sounds (10 slots, 0..9; 1, 4 and 6 are empty).
constexpr int32_t kSnd_dungeon = 0;
constexpr int32_t kSnd_click = 2;
constexpr int32_t kSnd_move = 3;
constexpr int32_t kSnd_door = 5;
constexpr int32_t kSnd_special = 7;
constexpr int32_t kSnd_title = 8;
constexpr int32_t kSnd_map = 9;
constexpr int32_t kSoundSlotCount = 10;
