-- A session of audio tracks fed from WAV files, each with plug-ins in given states, exported track by track, run
-- by ardour7-lua on the "None (Dummy)" backend at a given block size (see ArdourExportTests.cpp).
--
--   ardour7-lua export-tracks.lua SPEC
--
-- SPEC is a Lua file that returns a table:
--   session    folder of the session to create (it must not exist yet)
--   rate       the session's sample rate
--   block      the backend's block size
--   threads    process threads (Ardour's "processor usage"; nil keeps Ardour's default)
--   length     samples to export, from the timeline's start
--   export     folder for the exported files (created by Ardour)
--   exports    names of the tracks to export (nil: every track)
--   tracks     a list of { name, file, plugins, controls }: a stereo track named `name` plays the mono WAV `file`
--              (at the session's rate) on both channels from the timeline's start; `plugins` lists, in order, the
--              preset labels (the plug-in's presets as Ardour keeps them) of the Vantrelo instances on the track;
--              `controls` (optional) lists { plugin = 1, name = "Live Mode", value = 1.0 }: parameters set through
--              Ardour's controls by the names Ardour shows, normalised, once the session is open again (as Ardour's
--              generic controls and a script's set_value do). The tracks are made in the list's order, which is
--              also their order in the session.
--
-- The session is made, saved, closed, given a region of its file on each track's playlist (Ardour's scripting
-- offers no import; the session's own file format does), and opened again. Then each track to export is exported
-- alone (soloed; the others still process) into EXPORT/<track name>.wav, 32-bit float, no dither. The script
-- prints "name: value" lines: per track its plug-ins' latencies and the exported file ("exported <track>: <file>"),
-- and "done: yes" when every step passed; a failed step prints "failed: ..." and ends the script. Everything is
-- printed before the session closes: ardour7-lua sometimes aborts after an export, while it closes the session or
-- tears down the export for the next one, so a caller that needs several exports runs the script once for each.

local spec = dofile (arg[1])

local function say (name, value)
    print (name .. ": " .. tostring (value))
    io.stdout:flush ()
end

local function fail (what)
    say ("failed", what)
end

local function read_file (path)
    local f = io.open (path, "rb")
    if not f then return nil end
    local bytes = f:read ("a")
    f:close ()
    return bytes
end

local function write_file (path, bytes)
    local f = io.open (path, "wb")
    if not f then return false end
    f:write (bytes)
    f:close ()
    return true
end

-- The frame count of a mono WAV file (its "data" chunk over its block size).
local function wav_frames (bytes)
    local pos, block = 13, nil
    while pos + 8 <= #bytes do
        local id = bytes:sub (pos, pos + 3)
        local size = string.unpack ("<I4", bytes, pos + 4)
        if id == "fmt " then
            block = string.unpack ("<I2", bytes, pos + 20)
        elseif id == "data" and block then
            return size // block
        end
        pos = pos + 8 + size + (size % 2)
    end
    return nil
end

local session_name = spec.session:match ("([^/]+)/*$")

--==============================================================================
-- The export format: Ardour's own "BWAV 32float Export" (32-bit float WAV at the session's rate, no dither, no
-- analysis, no normalising, no trimming), which Debian's package installs; a preset of ours names it.
local export_config = os.getenv ("XDG_CONFIG_HOME") .. "/ardour7/export"
os.execute ("mkdir -p '" .. export_config .. "'")
local format_id = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"
local preset_id = "0b6f2c7e-3d1a-4f0e-8a52-6e9b7d4c1f30"
write_file (export_config .. "/float-wav.preset", [[
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="]] .. preset_id .. [[" name="Float WAV">
  <ExportFormat id="]] .. format_id .. [["/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
]])

--==============================================================================
-- 1. The session, its tracks and their plug-ins in their states.
ARDOUR.config ():set_hide_dummy_backend (false)
if spec.threads then ARDOUR.config ():set_processor_usage (spec.threads) end
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_buffer_size (spec.block)
local session = create_session (spec.session, session_name, spec.rate)
if not session then fail ("no session") return end
if session:get_block_size () ~= spec.block then fail ("block size " .. session:get_block_size ()) return end

for _, t in ipairs (spec.tracks) do
    local tracks = session:new_audio_track (2, 2, nil, 1, t.name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    if tracks:size () ~= 1 then fail ("no track " .. t.name) return end
    local route = tracks:front ()
    for i, label in ipairs (t.plugins or {}) do
        local processor = ARDOUR.LuaAPI.new_plugin (session, "Vantrelo", ARDOUR.PluginType.VST3, "")
        if processor:isnil () then fail ("Ardour does not know the plug-in") return end
        route:add_processor_by_index (processor, i - 1, nil, true)
        local plugin = route:nth_plugin (i - 1):to_insert ():plugin (0)
        local preset = plugin:preset_by_label (label)
        if not preset then fail ("no preset " .. label) return end
        if not plugin:load_preset (preset) then fail ("preset " .. label .. " not loaded") return end
    end
end

-- Ardour hands each plug-in its state at once, but a saved session should hold what the plug-ins took.
ARDOUR.LuaAPI.usleep (200000)
session:save_state ("", false, false, false, false, false)
close_session ()

--==============================================================================
-- 2. A region of each track's file on its playlist, written into the saved session.
local session_file = spec.session .. "/" .. session_name .. ".ardour"
local xml = read_file (session_file)
if not xml then fail ("no session file " .. session_file) return end

local counter = tonumber (xml:match ('id%-counter="(%d+)"'))
if not counter then fail ("no id counter") return end
local function next_id ()
    counter = counter + 1
    return counter
end

local audio_folder = spec.session .. "/interchange/" .. session_name .. "/audiofiles"
local ticks_per_sample = math.floor (Temporal.superclock_ticks_per_second () / spec.rate)
local sources, whole_regions = {}, {}
for _, t in ipairs (spec.tracks) do
    local bytes = read_file (t.file)
    if not bytes then fail ("cannot read " .. t.file) return end
    local frames = wav_frames (bytes)
    if not frames then fail ("not a WAV file: " .. t.file) return end
    local file_name = t.name .. ".wav"
    if not write_file (audio_folder .. "/" .. file_name, bytes) then fail ("cannot write into " .. audio_folder) return end

    local source = next_id ()
    sources[#sources + 1] = string.format ('<Source name="%s" type="audio" flags="" id="%d" natural-position="a0" captured-for="" channel="0" origin="" gain="1"/>',
                                           file_name, source)
    local function region (name, whole)
        return string.format ('<Region name="%s" muted="0" opaque="1" locked="0" video-locked="0" automatic="%d" whole-file="%d" import="0" external="0" '
                              .. 'sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0" start="a0" '
                              .. 'length="a%d@a0" position="a0" sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" '
                              .. 'layering-index="0" tags="" contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0" '
                              .. 'fade-in-active="0" fade-out-active="0" scale-amplitude="1" id="%d" type="audio" first-edit="nothing" '
                              .. 'source-0="%d" source-1="%d" master-source-0="%d" master-source-1="%d" channels="2"/>',
                              name, whole and 1 or 0, whole and 1 or 0, frames * ticks_per_sample, next_id (), source, source, source, source)
    end
    whole_regions[#whole_regions + 1] = region (t.name, true)

    -- The track's playlist is the one its route names.
    local playlist = xml:match ('<Route [^>]- name="' .. t.name .. '" [^>]-audio%-playlist="(%d+)"')
    if not playlist then fail ("no playlist of " .. t.name) return end
    local open = '<Playlist id="' .. playlist .. '" '
    local at = xml:find (open, 1, true)
    if not at then fail ("no playlist " .. playlist) return end
    local tag_end = xml:find (">", at, true)
    local entry = region (t.name .. ".1", false)
    if xml:sub (tag_end - 1, tag_end) == "/>" then
        xml = xml:sub (1, tag_end - 2) .. ">" .. entry .. "</Playlist>" .. xml:sub (tag_end + 1)
    else
        xml = xml:sub (1, tag_end) .. entry .. xml:sub (tag_end + 1)
    end
end

xml = xml:gsub ("<Sources/>", function () return "<Sources>" .. table.concat (sources) .. "</Sources>" end, 1)
xml = xml:gsub ("<Regions/>", function () return "<Regions>" .. table.concat (whole_regions) .. "</Regions>" end, 1)
xml = xml:gsub ('id%-counter="%d+"', function () return 'id-counter="' .. (counter + 1) .. '"' end, 1)
if not write_file (session_file, xml) then fail ("cannot write " .. session_file) return end

--==============================================================================
-- 3. The session again, each track exported alone.
session = load_session (spec.session, session_name)
if not session then fail ("session not loaded") return end
if session:get_block_size () ~= spec.block then
    AudioEngine:set_buffer_size (spec.block)
    if session:get_block_size () ~= spec.block then fail ("block size " .. session:get_block_size ()) return end
end
say ("block", session:get_block_size ())

local routes = {}
for _, t in ipairs (spec.tracks) do
    local route = session:route_by_name (t.name)
    if route:isnil () then fail ("no track " .. t.name .. " after loading") return end
    routes[#routes + 1] = route
    local regions = route:to_track ():playlist ():region_list ():size ()
    if regions ~= 1 then fail ("track " .. t.name .. " holds " .. regions .. " regions") return end
    for i = 1, #(t.plugins or {}) do
        local insert = route:nth_plugin (i - 1):to_insert ()
        say ("latency " .. t.name .. " " .. i, insert:signal_latency ())
    end
end

-- The parameter of an instance on a track, by the name Ardour shows.
local function parameter_index (route, plugin_number, name)
    local plugin = route:nth_plugin ((plugin_number or 1) - 1):to_insert ():plugin (0)
    for p = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_label (p) == name then return p end
    end
    return nil
end

-- The latencies Ardour knows now, by track and instance.
local function latencies ()
    local known = {}
    for i, t in ipairs (spec.tracks) do
        for p = 1, #(t.plugins or {}) do
            known[t.name .. " " .. p] = routes[i]:nth_plugin (p - 1):to_insert ():signal_latency ()
        end
    end
    return known
end
local latencies_at_open = latencies ()

-- Parameters set through Ardour's controls; the plug-ins take them in the process cycles that follow.
local controls_set = false
for i, t in ipairs (spec.tracks) do
    for _, c in ipairs (t.controls or {}) do
        local insert = routes[i]:nth_plugin ((c.plugin or 1) - 1):to_insert ()
        local index = parameter_index (routes[i], c.plugin, c.name)
        if not index then fail ("no parameter " .. c.name) return end
        ARDOUR.LuaAPI.set_plugin_insert_param (insert, index, c.value)
        controls_set = true
    end
end

-- Automation lanes in Play mode, as Ardour plays them from the timeline (an export locates to its start and
-- rolls through the lanes).
for i, t in ipairs (spec.tracks) do
    for _, a in ipairs (t.automation or {}) do
        local index = parameter_index (routes[i], a.plugin, a.name)
        if not index then fail ("no parameter " .. a.name) return end
        local processor = routes[i]:nth_plugin ((a.plugin or 1) - 1)
        local al, cl = ARDOUR.LuaAPI.plugin_automation (processor, index)
        if al:isnil () then fail ("no automation lane " .. a.name) return end
        for _, point in ipairs (a.points) do
            cl:add (Temporal.timepos_t (point[1]), point[2], false, true)
        end
        local control = processor:to_insert ():to_automatable ():automation_control (
            Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
        control:set_automation_state (ARDOUR.AutoState.Play)
        controls_set = true
    end
end
if controls_set then
    -- A locate plays the lanes' values at the playhead, as a host's transport does before it rolls.
    session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
end
if controls_set then
    if not ARDOUR.LuaAPI.wait_for_process_callback (4, 10000) then fail ("no process cycles after the controls") return end
    -- A latency the controls change reaches Ardour from the plug-in; the bound is only reached when it never does.
    if spec.latency_changes then
        local function changed ()
            for key, latency in pairs (latencies ()) do
                if latency ~= latencies_at_open[key] then return true end
            end
            return false
        end
        local start = ARDOUR.LuaAPI.monotonic_time ()
        while not changed () and ARDOUR.LuaAPI.monotonic_time () - start < 10000000 do
            ARDOUR.LuaAPI.usleep (10000)
        end
        for key, latency in pairs (latencies ()) do
            say ("latency after the change " .. key, latency)
        end
    end
    for i, t in ipairs (spec.tracks) do
        for p = 1, #(t.plugins or {}) do
            say ("latency after the controls " .. t.name .. " " .. p, routes[i]:nth_plugin (p - 1):to_insert ():signal_latency ())
        end
    end
end

local function solo_only (index)
    for i, route in ipairs (routes) do
        route:solo_control ():set_value (i == index and 1 or 0, PBD.GroupControlDisposition.NoGroup)
    end
end

local wanted = {}
for _, name in ipairs (spec.exports or {}) do wanted[name] = true end
local function export_track (i, t)
    solo_only (i)
    local export = session:simple_export ()
    if not export:set_preset (preset_id) then fail ("no export preset") return false end
    export:set_folder (spec.export)
    export:set_name (t.name)
    export:set_range (0, spec.length)
    if not export:run_export () then fail ("export of " .. t.name) return false end
    say ("exported " .. t.name, spec.export .. "/" .. t.name .. ".wav")
    return true
end
for i, t in ipairs (spec.tracks) do
    if not spec.exports or wanted[t.name] then
        if not export_track (i, t) then return end
    end
end

say ("done", "yes")
