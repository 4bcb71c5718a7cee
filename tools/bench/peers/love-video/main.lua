-- Peer side of video_bench: the same 640 x 360, 30 fps picture as Ogg Theora (written by
-- `video_clip --theora`), played by love.graphics.newVideo on a 640 x 360 window. LOVE
-- decodes on its own thread and paces the clip by the wall clock, so frames cannot be
-- stepped as ours are: the main loop wakes every 1/30 s, clears, draws the video (which
-- uploads a newly decoded frame) and presents, until the clip ends. The clip plays twice:
-- drawn 1:1, then scaled to one pixel, which keeps the decoding and the upload and leaves
-- out most of the shading of the picture. Figures:
--   draw ms   wall time of clear + draw + present on the main thread, per loop pass;
--   CPU ms    process CPU time (os.clock: every thread, the decoder's included) over
--             the whole clip, divided by its frame count.
-- First the same loop runs as long without a video (clear + present only), so the
-- video's own share is the difference of the two CPU figures.
-- LOVE's file system does not open paths outside the game, so the clip is read with
-- io.open and written into the game's save directory first (removed at the end).
-- Env: VIDEO_CLIP (path of the .ogv, required), VIDEO_FRAMES (its frames, default 150).
local kFrameTime = 1 / 30
local kName = "bench.ogv"

local function frame(video, scale)
  love.event.pump()
  local t0 = love.timer.getTime()
  love.graphics.clear(0, 0, 0)
  if video then love.graphics.draw(video, 0, 0, 0, scale[1], scale[2]) end
  love.graphics.present()
  return love.timer.getTime() - t0
end

-- Runs the paced loop while `going()` holds; returns passes, draw seconds, CPU seconds, wall seconds.
local function paced(video, scale, going)
  local passes, draw = 0, 0
  local cpu0, wall0 = os.clock(), love.timer.getTime()
  local due = wall0
  while going(passes) do
    due = due + kFrameTime
    local wait = due - love.timer.getTime()
    if wait > 0 then love.timer.sleep(wait) end
    draw = draw + frame(video, scale)
    passes = passes + 1
  end
  return passes, draw, os.clock() - cpu0, love.timer.getTime() - wall0
end

local function report(label, frames, passes, draw, cpu, wall)
  print(string.format("%-12s %8d %8d %10.2f %10.3f %12.3f", label, frames, passes, wall, draw * 1000 / passes,
                      cpu * 1000 / frames))
end

function love.run()
  local path = assert(os.getenv("VIDEO_CLIP"), "VIDEO_CLIP is not set")
  local frames = tonumber(os.getenv("VIDEO_FRAMES") or "150")
  local file = assert(io.open(path, "rb"))
  assert(love.filesystem.write(kName, file:read("*a")))
  file:close()
  return function()
    local video = love.graphics.newVideo(kName)
    local w, h = video:getDimensions()
    print(string.format("love %dx%d window; %s: %dx%d Ogg Theora, %d frames at 30 fps; "
                        .. "main loop paced at 30 passes a second", 640, 360, path, w, h, frames))
    print(string.format("%-12s %8s %8s %10s %10s %12s", "case", "frames", "passes", "wall s", "draw ms",
                        "CPU ms/frame"))
    report("no video", frames, paced(nil, nil, function(n) return n < frames end))
    video:release()
    -- A new video for each case: a rewound one that has ended reads as stopped at once.
    for _, case in ipairs({ { "video 1:1", { 1, 1 } }, { "video 1 px", { 1 / w, 1 / h } } }) do
      video = love.graphics.newVideo(kName)
      -- One pass to upload the first frame and compile the shader before timing.
      frame(video, case[2])
      video:play()
      report(case[1], frames, paced(video, case[2], function() return video:isPlaying() end))
      video:release()
    end
    love.filesystem.remove(kName)
    return 0
  end
end
