// The beam of a volumetric light: an open cone drawn additively over the scene, fading along
// its length (uv.y: 0 at the light, 1 at the far end) and towards its silhouette.
//   _Color      beam colour (rgb) and strength (a)
//   _FallOff    exponent of the fade along the length
//   _Border     width of the soft edge, as a fraction of facing (0 = hard edge)
// Globals the renderer sets: _WorldSpaceCameraPos.
@shader "Lurk/VolumetricCone"
@property _Color color 1 1 1 0.2
@property _FallOff float 1
@property _Border float 0.5

@common
VARYING vec2 v_uv;
VARYING vec3 v_normal;
VARYING vec3 v_world;

@pass 0
@blend additive
@ztest on
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    v_normal = mat3(_ObjectToWorld) * a_normal;
    v_world = (_ObjectToWorld * vec4(a_position, 1.0)).xyz;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform vec4 _Color;
uniform float _FallOff;
uniform float _Border;
uniform vec4 _WorldSpaceCameraPos;
void main() {
    float along = pow(clamp(1.0 - v_uv.y, 0.0, 1.0), max(_FallOff, 0.0));
    vec3 toEye = _WorldSpaceCameraPos.xyz - v_world;
    float facing = 1.0;
    if (dot(toEye, toEye) > 0.0 && dot(v_normal, v_normal) > 0.0) {
        facing = abs(dot(normalize(v_normal), normalize(toEye)));
    }
    float edge = smoothstep(0.0, max(_Border, 0.001), facing);
    fragColor = vec4(_Color.rgb, clamp(_Color.a * along * edge, 0.0, 1.0));
}
