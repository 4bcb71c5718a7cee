-- Peer side of particle_bench: one ParticleSystem holding 10,000 and then 100,000 live
-- particles of a 64 x 64 white disk with particle_bench's soft edge (shape 1), drawn at
-- scale 0.25 (16 x 16 pixels) on a 1280 x 720 window: life 100 steps of 1/60 s, any
-- direction, 1..3 pixels a step, yellow to red with alpha 1 to 0 over the life, emitted
-- uniformly over the middle half of the window at count/100 a step (buffer size = count).
-- Filled by 100 steps without drawing, 10 warm-up frames, then FRAMES timed frames.
-- Env: PARTICLE_FRAMES (timed frames, default 300).
local kStep, kLife, kWarmUp = 1 / 60, 100, 10
local kWidth, kHeight = 1280, 720

-- Alpha of the disk at a radius: 255 to 26 px, then 176, 105, 0 at 27, 28, 29 px,
-- linear between (particle_bench's built-in disk, pixel centre (32, 32)).
local kProfile = { { 0, 255 }, { 26, 255 }, { 27, 176 }, { 28, 105 }, { 29, 0 } }
local function diskAlpha(r)
  if r <= kProfile[1][1] then return kProfile[1][2] end
  for i = 2, #kProfile do
    local r1, a1, r0, a0 = kProfile[i][1], kProfile[i][2], kProfile[i - 1][1], kProfile[i - 1][2]
    if r <= r1 then return a0 + (r - r0) / (r1 - r0) * (a1 - a0) end
  end
  return kProfile[#kProfile][2]
end

local function diskImage()
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function(x, y)
    local a = math.floor(diskAlpha(math.sqrt((x - 32) ^ 2 + (y - 32) ^ 2)) + 0.5)
    return 1, 1, 1, a / 255
  end)
  return love.graphics.newImage(data)
end

local function makeSystem(image, count)
  local ps = love.graphics.newParticleSystem(image, count)
  ps:setPosition(kWidth / 2, kHeight / 2)
  ps:setEmissionArea("uniform", kWidth / 4, kHeight / 4)
  ps:setEmissionRate(count / kLife / kStep)
  ps:setParticleLifetime(kLife * kStep)
  ps:setDirection(0)
  ps:setSpread(2 * math.pi)
  ps:setSpeed(1 / kStep, 3 / kStep)
  ps:setSizes(0.25)
  ps:setColors(1, 1, 0, 1, 1, 0, 0, 0)
  return ps
end

local function drawFrame(ps)
  love.event.pump()
  love.graphics.clear(0, 0, 0)
  love.graphics.setColor(1, 1, 1)
  love.graphics.draw(ps, 0, 0)
  local calls = love.graphics.getStats().drawcalls
  love.graphics.present()
  return calls
end

local function measure(ps, frames)
  for _ = 1, kLife do ps:update(kStep) end
  for _ = 1, kWarmUp do ps:update(kStep); drawFrame(ps) end
  local update, draw, calls = 0, 0, 0
  for _ = 1, frames do
    local t0 = love.timer.getTime()
    ps:update(kStep)
    local t1 = love.timer.getTime()
    calls = calls + drawFrame(ps)
    local t2 = love.timer.getTime()
    update, draw = update + (t1 - t0), draw + (t2 - t1)
  end
  return update * 1000 / frames, draw * 1000 / frames, calls / frames, ps:getCount()
end

function love.run()
  local frames = tonumber(os.getenv("PARTICLE_FRAMES") or "300")
  local image = diskImage()
  return function()
    print(string.format("love %dx%d window; disk at scale 0.25, life %d steps, emission count/%d a step; "
                        .. "%d frames after %d steps of fill and %d warm-up frames",
                        kWidth, kHeight, kLife, kLife, frames, kLife, kWarmUp))
    print(string.format("%-10s %14s %14s %16s %10s", "count", "update ms", "draw ms", "draw calls/frame", "live"))
    for _, count in ipairs({ 10000, 100000 }) do
      local u, d, c, live = measure(makeSystem(image, count), frames)
      print(string.format("%-10d %14.3f %14.3f %16.1f %10d", count, u, d, c, live))
    end
    return 0
  end
end
