-- Peer side of sequence_bench: 1,000 sprites of one 32 x 32 image (two colours in 4 x 4
-- squares, origin at its centre) on a 1280 x 720 window, each moved along its own 100 keys:
-- keys at frames 0, 16, ..., 1584, positions from the same fixed-seed generator as
-- sequence_bench's, linear between keys (the last key's position held to the end), the
-- head looping over 1,600 frames at 1 frame a step. "step" moves every head and
-- evaluates every sprite's position (a binary search of its keys, as a track's samples
-- are searched); "draw" is clear, the 1,000 draws in the layer's order and present.
-- 10 warm-up frames, then FRAMES timed frames; prints the sum of every x + y at the end.
-- Env: SEQUENCE_FRAMES (timed frames, default 300).
local kWidth, kHeight = 1280, 720
local kElements, kKeys, kSpacing = 1000, 100, 16
local kLength = kKeys * kSpacing
local kSpeed = 1 -- sequence frames per step
local kWarmUp = 10
local kSize, kOrigin, kCell = 32, 16, 4

-- sequence_bench's generator: 32-bit linear congruential, top 24 bits, modulo the range.
-- The product stays below 2^53, so doubles hold it exactly.
local SEED, MULTIPLIER, INCREMENT, MODULUS = 20261216, 1664525, 1013904223, 4294967296
local function newLcg()
  local state = SEED
  return function(range)
    state = (state * MULTIPLIER + INCREMENT) % MODULUS
    return math.floor(state / 256) % range
  end
end

local function spriteImage()
  local data = love.image.newImageData(kSize, kSize)
  data:mapPixel(function(x, y)
    if (math.floor(x / kCell) + math.floor(y / kCell)) % 2 == 0 then
      return 0xFF / 255, 0xC0 / 255, 0x20 / 255, 1
    end
    return 0x20 / 255, 0x60 / 255, 0xFF / 255, 1
  end)
  return love.graphics.newImage(data)
end

-- Each sprite: its key frames and positions, its head, its current position.
local function makeSprites()
  local next = newLcg()
  local sprites = {}
  for i = 1, kElements do
    local frames, xs, ys = {}, {}, {}
    for k = 1, kKeys do
      frames[k] = (k - 1) * kSpacing
      xs[k] = next(kWidth - kSize + 1)
      ys[k] = next(kHeight - kSize + 1)
    end
    sprites[i] = { frames = frames, xs = xs, ys = ys, head = 0, x = xs[1], y = ys[1] }
  end
  return sprites
end

-- Linear between the keys around the head; the first key's value before it, the last's after.
local function sample(frames, values, head)
  local n = #frames
  if head < frames[1] then return values[1] end
  if head > frames[n] then return values[n] end
  local lo, hi = 1, n
  while lo < hi do
    local mid = math.floor((lo + hi + 1) / 2)
    if frames[mid] <= head then lo = mid else hi = mid - 1 end
  end
  if lo == n then return values[n] end
  local gap = frames[lo + 1] - frames[lo]
  local t = gap > 0 and (head - frames[lo]) / gap or 0
  return (1 - t) * values[lo] + t * values[lo + 1]
end

local function step(sprites)
  for i = 1, #sprites do
    local s = sprites[i]
    local head = s.head + kSpeed
    if head >= kLength then head = head % kLength end
    s.head = head
    s.x = sample(s.frames, s.xs, head)
    s.y = sample(s.frames, s.ys, head)
  end
end

-- The layer draws the last element added first.
local function drawFrame(image, sprites)
  love.event.pump()
  love.graphics.clear(0, 0, 0)
  love.graphics.setColor(1, 1, 1)
  for i = #sprites, 1, -1 do
    local s = sprites[i]
    love.graphics.draw(image, s.x, s.y, 0, 1, 1, kOrigin, kOrigin)
  end
  local calls = love.graphics.getStats().drawcalls
  love.graphics.present()
  return calls
end

local function measure(image, sprites, frames)
  for _ = 1, kWarmUp do step(sprites); drawFrame(image, sprites) end
  local stepTime, drawTime, calls = 0, 0, 0
  for _ = 1, frames do
    local t0 = love.timer.getTime()
    step(sprites)
    local t1 = love.timer.getTime()
    calls = calls + drawFrame(image, sprites)
    local t2 = love.timer.getTime()
    stepTime, drawTime = stepTime + (t1 - t0), drawTime + (t2 - t1)
  end
  local sum = 0
  for i = 1, #sprites do sum = sum + sprites[i].x + sprites[i].y end
  return stepTime * 1000 / frames, drawTime * 1000 / frames, calls / frames, sum
end

function love.run()
  local frames = tonumber(os.getenv("SEQUENCE_FRAMES") or "300")
  local image = spriteImage()
  return function()
    print(string.format("love %dx%d window; %d sprites of a %dx%d image, each moved by a %d-key position "
                        .. "track (keys %d frames apart, linear, looping over %d frames at 1 frame a step); "
                        .. "%d frames after %d warm-up frames",
                        kWidth, kHeight, kElements, kSize, kSize, kKeys, kSpacing, kLength, frames, kWarmUp))
    print(string.format("%-10s %14s %14s %16s %16s", "elements", "step ms", "draw ms", "draw calls/frame",
                        "sum of x+y"))
    local s, d, c, sum = measure(image, makeSprites(), frames)
    print(string.format("%-10d %14.3f %14.3f %16.1f %16.2f", kElements, s, d, c, sum))
    return 0
  end
end
