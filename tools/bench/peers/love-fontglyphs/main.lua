-- Peer side of font_glyph_bench: 10,000 glyphs per frame (100 lines of 100) printed with
-- DejaVuSans, once with the 94 printable ASCII codes, once cycling through the font's first
-- FONT_THRASH codes (ascending, the space left out), the same codes font_glyph_bench uses.
-- Env: FONT_FRAMES (timed frames, default 60), FONT_PX (pixel size, default 16),
--      FONT_THRASH (distinct codes of the second case, default 1536), FONT_FILE.
local utf8 = require("utf8")

local kGlyphsPerFrame, kGlyphsPerLine, kWarmUp, kHeight = 10000, 100, 3, 768

local function lines(codes)
  local out, line = {}, {}
  for i = 0, kGlyphsPerFrame - 1 do
    line[#line + 1] = utf8.char(codes[i % #codes + 1])
    if (i + 1) % kGlyphsPerLine == 0 then out[#out + 1] = table.concat(line); line = {} end
  end
  return out
end

local function printCodes(label, codes)
  local sum = 0
  for _, c in ipairs(codes) do sum = sum + c end
  print(string.format("codes %s: U+%04X..U+%04X count %d sum %d", label, codes[1], codes[#codes], #codes, sum))
end

local function measure(font, text, frames)
  local lh = math.max(1, font:getHeight())
  local t0, calls = 0, 0
  for f = 1, kWarmUp + frames do
    if f == kWarmUp + 1 then t0 = love.timer.getTime() end
    love.event.pump()
    love.graphics.clear(0, 0, 0)
    love.graphics.setColor(1, 1, 1)
    for line = 0, #text - 1 do
      love.graphics.print(text[line + 1], 0, (line * lh) % (kHeight - lh))
    end
    local st = love.graphics.getStats()
    love.graphics.present()
    if f > kWarmUp then calls = calls + st.drawcalls end
  end
  return (love.timer.getTime() - t0) * 1000 / frames, calls / frames
end

function love.run()
  local frames = tonumber(os.getenv("FONT_FRAMES") or "60")
  local px = tonumber(os.getenv("FONT_PX") or "16")
  local thrashCount = tonumber(os.getenv("FONT_THRASH") or "1536")
  local file = os.getenv("FONT_FILE") or "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  local data = love.filesystem.newFileData(assert(io.open(file, "rb")):read("*a"), "font.ttf")
  local font = love.graphics.newFont(data, px)
  love.graphics.setFont(font)
  local fit, thrash = {}, {}
  for c = 33, 126 do fit[#fit + 1] = c end
  for c = 0, 0xFFFF do
    if #thrash == thrashCount then break end
    if c ~= 32 and font:hasGlyphs(c) then thrash[#thrash + 1] = c end
  end
  return function()
    print(string.format("love %d px; %d glyphs per frame; line height %d px; %d frames",
                        px, kGlyphsPerFrame, font:getHeight(), frames))
    printCodes("fit", fit)
    printCodes("thrash", thrash)
    local ms, calls = measure(font, lines(fit), frames)
    print(string.format("love %d px, 94 codes (fit the cache): ms/frame=%.3f drawcalls=%.1f", px, ms, calls))
    ms, calls = measure(font, lines(thrash), frames)
    print(string.format("love %d px, %d codes: ms/frame=%.3f drawcalls=%.1f", px, #thrash, ms, calls))
    return 0
  end
end
