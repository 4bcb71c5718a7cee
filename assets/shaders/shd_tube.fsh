#version 120
// The picture tube: the image bulges (barrel distortion growing with the
// square of the distance from the centre), and the mask, read in the bulged
// space, rounds the corners and darkens towards them. Outside the face is black.
varying vec2 v_vTexcoord;
varying vec4 v_vColour;

uniform sampler2D vl_BaseTexture;
uniform sampler2D t_texMask;
uniform float f_magnetudeTube;

void main()
{
    vec2 centred = v_vTexcoord - 0.5;
    vec2 warped = 0.5 + centred * (1.0 + f_magnetudeTube * dot(centred, centred));
    vec2 inside = step(vec2(0.0), warped) * step(warped, vec2(1.0));
    vec3 colour = texture2D(vl_BaseTexture, warped).rgb * texture2D(t_texMask, warped).r * inside.x * inside.y;
    gl_FragColor = vec4(colour, 1.0) * v_vColour;
}
