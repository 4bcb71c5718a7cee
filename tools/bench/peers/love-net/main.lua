-- Peer side of net_bench: a framed client and echo server with LuaSocket (bundled with
-- LOVE 11.4), both on 127.0.0.1 in one thread, non-blocking and polled in a tight loop,
-- with the engine's 12-byte header (three little-endian words: 0xDEADC0DE, 12, payload
-- length). The client sends its next message when the echo of the last one arrives.
-- Prints round trips/s with 64-byte payloads and MB/s (10^6 payload bytes echoed per
-- second, one direction) with 64 KB ones.
-- Env: NET_SMALL_ROUNDS (default 20000), NET_LARGE_ROUNDS (default 2000).
local socket = require("socket")
local kHeader, kWarmUp = 12, 100

local function word(n)
  return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256,
    math.floor(n / 16777216) % 256)
end
local function readWord(s, at)
  local a, b, c, d = s:byte(at, at + 3)
  return a + b * 256 + c * 65536 + d * 16777216
end
local function frame(payload)
  return word(0xDEADC0DE) .. word(kHeader) .. word(#payload) .. payload
end

-- A connection end: bytes still to send and bytes received but not yet cut.
local function newEnd(sock)
  sock:settimeout(0)
  sock:setoption("tcp-nodelay", true)
  return { sock = sock, out = "", sent = 0, pending = "" }
end

local function pump(e)
  if e.sent < #e.out then
    local last, err, partial = e.sock:send(e.out, e.sent + 1)
    local upTo = last or partial
    if upTo then e.sent = upTo end
    if err and err ~= "timeout" then error("send: " .. err) end
  end
  local data, err, partial = e.sock:receive(65536 + kHeader)
  local got = data or partial
  if got and #got > 0 then e.pending = e.pending .. got end
  if err and err ~= "timeout" then error("receive: " .. err) end
end

local function queue(e, bytes)
  if e.sent >= #e.out then e.out, e.sent = bytes, 0 else e.out = e.out:sub(e.sent + 1) .. bytes; e.sent = 0 end
end

-- The next whole message of an end, or nil.
local function cut(e)
  if #e.pending < kHeader then return nil end
  local length = readWord(e.pending, 9)
  if #e.pending < kHeader + length then return nil end
  local payload = e.pending:sub(kHeader + 1, kHeader + length)
  e.pending = e.pending:sub(kHeader + length + 1)
  return payload
end

local function rounds(client, server, message, count)
  local echoes = 0
  queue(client, message)
  while echoes < count do
    pump(client); pump(server)
    local got = cut(server)
    if got then queue(server, frame(got)) end
    if cut(client) then
      echoes = echoes + 1
      if echoes < count then queue(client, message) end
    end
  end
end

local function timed(client, server, size, count)
  local message = frame(string.rep("x", size))
  rounds(client, server, message, kWarmUp)
  local start = socket.gettime()
  rounds(client, server, message, count)
  return socket.gettime() - start
end

function love.load()
  local small = tonumber(os.getenv("NET_SMALL_ROUNDS") or "20000")
  local large = tonumber(os.getenv("NET_LARGE_ROUNDS") or "2000")
  local listener = assert(socket.bind("127.0.0.1", 0))
  local _, port = listener:getsockname()
  local client = newEnd(assert(socket.connect("127.0.0.1", port)))
  local server = newEnd(assert(listener:accept()))
  local tSmall = timed(client, server, 64, small)
  local tLarge = timed(client, server, 65536, large)
  io.write(string.format("love    64 B: %d round trips in %.3f s: %.0f round trips/s\n", small, tSmall, small / tSmall))
  io.write(string.format("love   64 KB: %d round trips in %.3f s: %.1f MB/s\n", large, tLarge,
    large * 65536 / tLarge / 1e6))
  io.flush()
  love.event.quit()
end
