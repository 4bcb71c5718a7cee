-- Peer side of audio_sync_bench: N of the same Ogg Vorbis files
-- (tone00.ogg ...) as N looping stream sources started together by one
-- love.audio.play call, played in real time. LOVE's file system does not
-- open paths outside the game, so each file is read whole with io.open and
-- streamed from that copy in memory (decoded as it plays). The process CPU
-- time (os.clock, every thread of the process) over a stretch of wall time is
-- divided by that time. 1 s of warm-up, then 10 s measured, for each count.
-- Env: AUDIO_SYNC_DIR (the files), AUDIO_SYNC_COUNTS (default "8 32").
local kWarmUp, kMeasure = 1, 10

local function run(dir, count)
  local sources = {}
  for i = 0, count - 1 do
    local name = string.format("tone%02d.ogg", i)
    local file = assert(io.open(dir .. "/" .. name, "rb"))
    local data = love.filesystem.newFileData(file:read("*a"), name)
    file:close()
    local source = love.audio.newSource(data, "stream")
    source:setLooping(true)
    sources[#sources + 1] = source
  end
  love.audio.play(sources)
  love.timer.sleep(kWarmUp)
  local cpu0, wall0 = os.clock(), love.timer.getTime()
  local pos0 = sources[1]:tell("seconds")
  love.timer.sleep(kMeasure)
  local cpu, wall = os.clock() - cpu0, love.timer.getTime() - wall0
  local moved = sources[1]:tell("seconds") - pos0
  local playing = 0
  for _, s in ipairs(sources) do if s:isPlaying() then playing = playing + 1 end end
  print(string.format("sources %2d: %.4f CPU s per audio s (%.2f CPU s over %.2f s; first source moved %.2f s;"
    .. " %d of %d playing)", count, cpu / wall, cpu, wall, moved, playing, count))
  love.audio.stop(sources)
  for _, s in ipairs(sources) do s:release() end
end

function love.run()
  local dir = os.getenv("AUDIO_SYNC_DIR")
  if dir == nil then
    print("AUDIO_SYNC_DIR not set")
    return function() return 1 end
  end
  for count in (os.getenv("AUDIO_SYNC_COUNTS") or "8 32"):gmatch("%d+") do
    run(dir, tonumber(count))
  end
  return function() return 0 end
end
