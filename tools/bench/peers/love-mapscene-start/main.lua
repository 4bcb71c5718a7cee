-- Start-up peer: from process start to the first presented frame of the map
-- viewer's scene, done the LOVE way. It reads the game's data file, takes the
-- PNG texture pages the scene needs (the three map parts, 1280, 256 and
-- 2560 x 1408, and the 1024-wide interface atlas), decodes them into images,
-- draws the scene once (the map parts, an overlay and ten buttons cut from
-- the atlas and one line of scaled text into a 480 x 270 canvas, the canvas
-- at scale 2 on the window), presents it and prints the time since start.
-- Env: ZK_START_US (the wall clock in µs when the process was started, set
-- by the script that starts LOVE); ZK_GAME_DATA (path of the game's data).
local ffi = require("ffi")
ffi.cdef([[
typedef struct { long tv_sec; long tv_nsec; } zk_start_timespec;
int clock_gettime(int clock, zk_start_timespec* time);
]])

local kClockRealtime = 0
local kMicrosecondsPerSecond = 1000000
local kNanosecondsPerMicrosecond = 1000
local kPngSignature = "\137PNG\r\n\26\n"
local kPngSizeOffset = 16 -- the IHDR width, then height, 4 bytes big-endian each
local kPngEndTagLength = 8 -- "IEND" and its CRC
local kMapHeight = 1408
local kMapWidths = { 1280, 256, 2560 }
local kAtlasWidth = 1024
local kCanvasWidth, kCanvasHeight, kScale = 480, 270, 2
local kButtonSize = 24

local function wallMicroseconds()
  local now = ffi.new("zk_start_timespec")
  ffi.C.clock_gettime(kClockRealtime, now)
  return tonumber(now.tv_sec) * kMicrosecondsPerSecond + math.floor(tonumber(now.tv_nsec) / kNanosecondsPerMicrosecond)
end

local function bigEndian32(text, at)
  local a, b, c, d = text:byte(at, at + 3)
  return ((a * 256 + b) * 256 + c) * 256 + d
end

-- Every PNG in the data file, in file order: { width, height, bytes }.
local function pngPages(data)
  local pages, from = {}, 1
  while true do
    local start = data:find(kPngSignature, from, true)
    if start == nil then return pages end
    local tag = data:find("IEND", start, true)
    if tag == nil then error("a PNG page without its end in the game data") end
    local finish = tag + kPngEndTagLength - 1
    pages[#pages + 1] = {
      width = bigEndian32(data, start + kPngSizeOffset),
      height = bigEndian32(data, start + kPngSizeOffset + 4),
      bytes = data:sub(start, finish),
    }
    from = finish + 1
  end
end

local function firstPage(pages, width, height)
  for i, page in ipairs(pages) do
    if page.width == width and (height == nil or page.height == height) then
      return love.graphics.newImage(love.filesystem.newFileData(page.bytes, "page" .. i .. ".png"))
    end
  end
  error(string.format("no %dx%s page in the game data", width, tostring(height)))
end

function love.run()
  local startUs = tonumber(os.getenv("ZK_START_US") or "")
  local path = os.getenv("ZK_GAME_DATA")
  if startUs == nil or path == nil then error("ZK_START_US and ZK_GAME_DATA must be set") end
  local file = assert(io.open(path, "rb"))
  local data = file:read("*a")
  file:close()
  local pages = pngPages(data)
  local maps = {}
  for i, width in ipairs(kMapWidths) do
    maps[i] = firstPage(pages, width, kMapHeight)
    maps[i]:setFilter("nearest", "nearest")
  end
  local atlas = firstPage(pages, kAtlasWidth, nil)
  local overlay = love.graphics.newQuad(0, 0, kCanvasWidth, kCanvasHeight, atlas:getDimensions())
  local button = love.graphics.newQuad(0, 0, kButtonSize, kButtonSize, atlas:getDimensions())
  local canvas = love.graphics.newCanvas(kCanvasWidth, kCanvasHeight)
  canvas:setFilter("nearest", "nearest")
  local font = love.graphics.newFont(8)
  return function()
    love.event.pump()
    local drawX = -1684
    love.graphics.setCanvas(canvas); love.graphics.clear(0, 0, 0)
    love.graphics.draw(maps[1], drawX, -1184); love.graphics.draw(maps[2], drawX + 1280, -1184)
    love.graphics.draw(maps[3], drawX + 1536, -1184)
    love.graphics.draw(atlas, overlay, 0, 0)
    for k = 0, 5 do love.graphics.draw(atlas, button, 460 - 30 * k - 12, 3) end
    for k = 0, 3 do love.graphics.draw(atlas, button, 100 + 60 * k, 120) end
    love.graphics.setFont(font); love.graphics.print("@ Contributor Name", 265, 240, 0, kScale, kScale)
    love.graphics.setCanvas(); love.graphics.clear(0, 0, 0)
    love.graphics.draw(canvas, 0, 0, 0, kScale, kScale)
    love.graphics.present()
    local elapsed = wallMicroseconds() - startUs
    print(string.format("love map scene start: first present after %d us", elapsed))
    return 0
  end
end
